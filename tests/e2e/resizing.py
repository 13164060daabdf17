"""The window resized through the window manager, smaller and larger than it
opens: the controls stay where they were in the client area and keep their
look, without scroll bars or any other control appearing, and the area a
larger window adds is plain face colour. Back at its first size the window
looks exactly as it did when it opened."""

import os

from harness.layout import Layout, colour_count, differing_pixels
from harness.runner import run

CASES = [
    # how the size is changed | the client width and height asked for
    ("corner drag", 200, 150),
    ("corner drag", 800, 700),
    ("configure request", Layout.CLIENT_W, Layout.CLIENT_H),
]
W0, H0 = Layout.CLIENT_W, Layout.CLIENT_H


def main(t):
    win = t.start_app().window

    def frame():
        """Openbox's frame around the window, as an absolute Rect."""
        return t.geometry(t.parent(win))

    def resize_by(how, w, h):
        if how == "corner drag":
            # The press lands just inside the frame's bottom right corner,
            # which openbox-rc.xml makes a handle to resize by; the corner
            # then moves by as much as the client's size is to change.
            f, c = frame(), t.client
            x, y = f.x + f.w - 2 - c.x, f.y + f.h - 2 - c.y
            size = lambda: (t.geometry(win).w, t.geometry(win).h)  # noqa: E731
            t.drag(x, y, x + w - c.w, y + h - c.h, arrived=lambda: size() == (w, h))
        else:
            # What a program's own request to be resized asks the window manager.
            win.configure(width=w, height=h)
            t.display.sync()

    stored = t.grab()
    # The form's own colour, left of the field and above it.
    face = stored.getpixel((8, 8))

    # The window opens in the screen's middle; its title bar dragged to the
    # top left corner makes room to grow.
    f = frame()
    t.drag(t.client.w // 2, -10, t.client.w // 2 - f.x, -10 - f.y,
           arrived=lambda: (frame().x, frame().y) == (0, 0))
    if not t.wait_for(5, lambda: (frame().x, frame().y) == (0, 0)):
        f = frame()
        t.fail("dragging the title bar did not move the window to 0,0 (its frame is at %d,%d)" % (f.x, f.y))
    t.read_geometry()
    t.log("moved to the screen's top left corner, the client at %d,%d" % (t.client.x, t.client.y))

    for how, w, h in CASES:
        resize_by(how, w, h)
        if not t.wait_for(5, lambda: (t.read_geometry().w, t.client.h) == (w, h)):
            t.fail("%s to %dx%d: the client area is %dx%d" % (how, w, h, t.client.w, t.client.h))
        seen = {}

        def looks_right():
            """The client area as the stored look has it where the two
            overlap, and face colour all over the rest."""
            shot = seen["shot"] = t.grab()
            keep = (0, 0, min(w, W0), min(h, H0))
            seen["differing"] = differing_pixels(stored.crop(keep), shot.crop(keep))
            if seen["differing"]:
                return False
            # The strips right of and below the stored size, where there are any.
            strips = ([(W0, 0, w, h)] if w > W0 else []) + ([(0, H0, w, h)] if h > H0 else [])
            for strip in strips:
                part = shot.crop(strip)
                seen["extra"] = (colour_count(part, 2), part.getpixel((0, 0)))
                if seen["extra"] != (1, face):
                    return False
            return True
        if not t.wait_for(5, looks_right):
            stored.save(os.path.join(os.getcwd(), "%s-stored.png" % t.name))
            seen["shot"].save(os.path.join(os.getcwd(), "%s-%dx%d.png" % (t.name, w, h)))
            t.fail("%s to %dx%d: %d pixels of the stored look differ%s" % (
                how, w, h, seen["differing"],
                " and the added area has (colours, first colour) %s, not (1, %s)" % (seen["extra"], face)
                if "extra" in seen else ""))
        t.log("%s to %dx%d: the stored look is kept%s"
              % (how, w, h, ", the added area plain face colour %s" % (face,) if "extra" in seen else ""))


run(main)
