"""The window as it opens: its title, class, icon names, icon and client
size, and the ball in white with a black outline at its stored place, the
same in each mirror image, standing still until Start."""

import os
import time

from PIL import Image, ImageOps

from harness.layout import BLACK, START_BOX, WHITE, Layout, ball_box, box_text, colour_near, differing_pixels
from harness.runner import run

ENTRY_ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                          "share", "icons", "hicolor", "32x32", "apps", "bouncing-ball.png")


def icon_32(values):
    """The 32x32 image among those in _NET_WM_ICON (each one width, height,
    then ARGB pixels row by row), with every fully transparent pixel as 0."""
    i = 0
    while i + 1 < len(values):
        w, h = values[i], values[i + 1]
        if (w, h) == (32, 32):
            return [v if v >= 1 << 24 else 0 for v in values[i + 2:i + 2 + 1024]]
        i += 2 + w * h
    return None


def main(t):
    win = t.start_app().window

    names = [
        # property | its type | its value
        ("_NET_WM_NAME", "UTF8_STRING", "Form1"),
        ("WM_NAME", None, "Form1"),
        # Both the instance and the class name: desktops find the window's
        # menu entry, and so its name and icon, by either.
        ("WM_CLASS", "STRING", "bouncing-ball\0bouncing-ball\0"),
        ("_NET_WM_ICON_NAME", "UTF8_STRING", "bouncing-ball"),
        # Task bars that know only the older property read this one.
        ("WM_ICON_NAME", "STRING", "bouncing-ball"),
    ]
    for name, kind, want in names:
        seen = t.text_prop(win, name)
        if seen is None or (kind is not None and seen[0] != kind) or seen[1] != want:
            t.fail("the window's %s is %r, not %s %r" % (name, seen, kind or "any text", want))

    # The window's icon, as a task bar shows it, and the same picture as the
    # menu entry's 32x32 icon, so that the window and its entry look alike.
    prop = t.prop(win, "_NET_WM_ICON")
    window_icon = icon_32(list(prop.value)) if prop is not None else None
    if window_icon is None or len(window_icon) != 1024:
        t.fail("the window has no 32x32 icon in _NET_WM_ICON")
    entry = Image.open(ENTRY_ICON).convert("RGBA")
    entry_icon = [0 if a == 0 else (a << 24) | (r << 16) | (g << 8) | b for r, g, b, a in entry.getdata()]
    differing = sum(1 for p, q in zip(window_icon, entry_icon) if p != q)
    if differing:
        t.fail("the window's 32x32 icon differs from the menu entry's in %d of 1024 pixels" % differing)

    if (t.client.w, t.client.h) != (Layout.CLIENT_W, Layout.CLIENT_H):
        t.fail("the client area is %dx%d, not %dx%d" % (t.client.w, t.client.h, Layout.CLIENT_W, Layout.CLIENT_H))

    # The ball's centre, and the middle of its outline on each of the four sides.
    cx, cy = Layout.ball_centre()
    left, top = Layout.PANEL.x + Layout.BALL_LEFT, Layout.PANEL.y + Layout.BALL_TOP
    right, bottom = left + Layout.BALL_SIZE - 1, top + Layout.BALL_SIZE - 1
    first = t.grab()
    centre = first.getpixel((cx, cy))
    if not colour_near(centre, WHITE):
        t.fail("the ball's centre is %s, not white" % (centre,))
    for i, point in enumerate([(left, cy), (right, cy), (cx, top), (cx, bottom)], 1):
        seen = first.getpixel(point)
        if not colour_near(seen, BLACK, 40):
            t.fail("the ball's outline at point %d is %s, not black" % (i, seen))

    # The circle on the screen is the same in each mirror image: left to
    # right, and top to bottom.
    ball = first.crop((left, top, right + 1, bottom + 1))
    for name, mirrored in [("left to right", ImageOps.mirror(ball)), ("top to bottom", ImageOps.flip(ball))]:
        differing = differing_pixels(ball, mirrored)
        if differing:
            t.fail("the ball differs from its mirror image %s in %d pixels" % (name, differing))

    box = ball_box(first)
    if box != START_BOX:
        t.fail("the ball's outline spans %s in the field, not %s" % (box_text(box), box_text(START_BOX)))

    # Watching for half a second is the point here: the ball must not move
    # on its own before Start, which 25 timer ticks would show.
    time.sleep(0.5)
    box = ball_box(t.grab())
    if box != START_BOX:
        t.fail("the ball moved before Start: its outline now spans %s" % box_text(box))


run(main)
