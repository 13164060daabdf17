"""The real program, read from screenshots, while the stand-in portal changes
the scheme under it: classic with no preference, then dark, then high
contrast, then classic again, each repainted at once while the ball runs.

    scheme_change.py PROGRAM
"""

import os
import subprocess
import sys

from schemes import GNOME, Portal, environment, scratch
from screen import Screen, find_window, wait_until

CLIENT = (378, 446)
FACE_AT = (10, 10)                   # the form, clear of every control
PANEL = (32, 16, 337, 225)           # left, top, width, height
LABEL = (32, 248, 60, 12)            # the speed label's text
STEPS = [
    # name, the change, face, text, the panel's top line, its bottom line
    ("classic", None, "#d4d0c8", "#000000", "#ffffff", "#6a6864"),
    ("dark", ("color-scheme", 1), "#2d2d2d", "#f0f0f0", "#6e6e6e", "#141414"),
    ("high contrast", ("high-contrast", 1), "#000000", "#ffffff", "#ffffff", "#767676"),
    ("classic again", [("high-contrast", 0), ("color-scheme", 0)], "#d4d0c8", "#000000", "#ffffff", "#6a6864"),
]


def luminance(colour):
    return sum(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def looks(shot):
    """Face, label text, panel frame top and bottom, as the window shows them;
    the text is the label's pixel farthest from the face."""
    face = shot[FACE_AT[1]][FACE_AT[0]]
    x, y, w, h = LABEL
    text = max((shot[j][i] for j in range(y, y + h) for i in range(x, x + w)),
               key=lambda c: abs(luminance(c) - luminance(face)))
    px, py, pw, ph = PANEL
    return face, text, shot[py][px + 300], shot[py + ph - 1][px + 300]


def ball_square(shot):
    px, py, pw, ph = PANEL
    return tuple(tuple(row[px + 1:px + pw - 1]) for row in shot[py + 1:py + ph - 1])


def near(seen, expected):
    """The same colour, give or take what the font's smoothing leaves of the
    text colour at the heart of a glyph."""
    return all(abs(int(seen[i:i + 2], 16) - int(expected[i:i + 2], 16)) <= 8 for i in (1, 3, 5))


def shows(look, expected):
    return all(near(s, e) if i == 1 else s == e for i, (s, e) in enumerate(zip(look, expected)))


def main():
    program = sys.argv[1]
    screen = Screen()
    env = environment(os.environ, os.path.join(scratch(), "config"), desktop=GNOME)
    failures = 0
    with Portal("0", "0") as portal:
        app = subprocess.Popen([program], env=env)
        try:
            window = find_window("Form1")
            subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
            # Start is the control with the focus; the ball runs from here on.
            subprocess.run(["xdotool", "key", "--window", str(window), "space"], check=True)
            for name, change, *expected in STEPS:
                for key, value in ([change] if isinstance(change, tuple) else change or []):
                    portal.change(key, value)
                seen = wait_until(lambda: (lambda s: s if shows(looks(s), expected) else None)(
                    screen.grab(window, *CLIENT)))
                last = looks(screen.grab(window, *CLIENT))
                moving = wait_until(lambda: ball_square(screen.grab(window, *CLIENT)) != ball_square(
                    seen or screen.grab(window, *CLIENT)), 5)
                print("%-14s face %s text %s frame %s / %s%s" % (
                    name, *last, "" if moving else "  (the ball stood still)"))
                if not seen:
                    print("    WRONG: expected face %s text %s frame %s / %s" % tuple(expected))
                    failures += 1
                if not moving:
                    failures += 1
        finally:
            app.terminate()
            app.wait(10)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
