"""Each row a fresh start of the layer in one environment: the colours that
reach the toolkit must be that environment's, with every palette role set.
Runs on a real X display: the offscreen platform loads no platform theme, so
neither the KDE theme nor qt6ct would show there.

    scheme_table.py PROBE
"""

import os
import subprocess
import sys

from schemes import GNOME, KDE, Portal, contrast, environment, scratch

CLASSIC = {"face": "#d4d0c8", "text": "#000000", "light": "#ffffff", "shadow": "#6a6864", "highlight": "#000080"}
OWN_DARK = {"face": "#2d2d2d", "text": "#f0f0f0", "light": "#6e6e6e", "shadow": "#141414", "highlight": "#3a6ea5"}
BLACK_ON_WHITE = {"face": "#ffffff", "text": "#000000", "light": "#767676", "shadow": "#000000", "highlight": "#000000"}
WHITE_ON_BLACK = {"face": "#000000", "text": "#ffffff", "light": "#ffffff", "shadow": "#767676", "highlight": "#ffffff"}

# name, how the environment is made, the portal's arguments (None: no portal),
# the colours, and whether it is a high-contrast scheme.
ROWS = [
    ("nothing set, no bus", dict(bus=False), None, CLASSIC, False),
    ("GNOME, bus without a portal", dict(desktop=GNOME), None, CLASSIC, False),
    ("KDE light", dict(desktop=KDE, kdeglobals="kdeglobals-light"), None,
     {"face": "#eff0f1", "text": "#232629", "light": "#ffffff", "shadow": "#777878", "highlight": "#3daee9"}, False),
    ("KDE dark", dict(desktop=KDE, kdeglobals="kdeglobals-dark"), None,
     {"face": "#31363b", "text": "#eff0f1", "light": "#181b1d", "shadow": "#626c76", "highlight": "#3daee9"}, False),
    ("KDE high contrast", dict(desktop=KDE, kdeglobals="kdeglobals-high-contrast"), None,
     {"face": "#000000", "text": "#ffffff", "light": "#ffffff", "shadow": "#767676", "highlight": "#00ffff"}, True),
    ("GNOME portal prefers dark", dict(desktop=GNOME), ("1", "0"), OWN_DARK, False),
    ("GNOME portal high contrast", dict(desktop=GNOME), ("0", "1"), BLACK_ON_WHITE, True),
    ("GNOME portal high contrast, dark", dict(desktop=GNOME), ("1", "1"), WHITE_ON_BLACK, True),
    ("GNOME portal no preference", dict(desktop=GNOME), ("0", "0"), CLASSIC, False),
    ("GNOME portal prefers light", dict(desktop=GNOME), ("2", "0"), CLASSIC, False),
    ("portal answers with an error", dict(desktop=GNOME), ("error",), CLASSIC, False),
    ("portal answers with the wrong type", dict(desktop=GNOME), ("wrong-type",), CLASSIC, False),
    ("portal answers late", dict(desktop=GNOME), ("late", "1", "1"), CLASSIC, False),
    ("qt6ct custom palette", dict(qt6ct=True), None,
     {"face": "#3a4a5a", "text": "#e8e0c8", "light": "#6a7a8a", "shadow": "#1a2530", "highlight": "#c0392b"}, False),
]
BEVEL = ("light", "midlight", "shadow", "mid", "bevelshadow")


def probe(program, env):
    result = subprocess.run([program], env=env, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise RuntimeError("the probe failed: %s" % result.stderr)
    return dict(line.split("=", 1) for line in result.stdout.split())


def main():
    program = sys.argv[1]
    failures = 0
    for name, how, portal, expected, high_contrast in ROWS:
        env = environment(os.environ, os.path.join(scratch(), "config"), **how)
        if portal is None:
            colours = probe(program, env)
        else:
            with Portal(*portal):
                colours = probe(program, env)
        wrong = ["%s %s, not %s" % (k, colours.get(k), v) for k, v in expected.items() if colours.get(k) != v]
        if colours.get("open") != "0":
            wrong.append("%s palette roles left to the theme" % colours.get("open"))
        figures = "text %.1f:1, lines %s" % (
            contrast(colours["text"], colours["face"]),
            " ".join("%.1f" % contrast(colours[k], colours["face"]) for k in BEVEL))
        if high_contrast:
            if contrast(colours["text"], colours["face"]) < 15:
                wrong.append("text against face below 15:1")
            wrong += ["%s against face below 4.5:1" % k for k in BEVEL if contrast(colours[k], colours["face"]) < 4.5]
        print("%-36s %s  %s, opened in %s ms%s" % (name, " ".join("%s=%s" % (k, colours.get(k)) for k in expected), figures, colours.get("opened"),
                                  "" if not wrong else "\n    WRONG: " + "; ".join(wrong)))
        failures += bool(wrong)
        # The stand-in answers a second late, and the bus gives up on a
        # question after a second too: opening the window in half of that
        # is far from both.
        if portal and portal[0] == "late" and int(colours["opened"]) >= 500:
            print("    WRONG: opening the window waited %s ms for a late portal" % colours["opened"])
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
