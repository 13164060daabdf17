"""Every way of closing the window ends the program with exit code 0 within a
few seconds, whether the ball stands or runs. Arguments that the toolkit
would otherwise act on are ignored: the window opens on the X display as
always and closes the same way.

    pytest --program=PROGRAM closing.py -k CASE
                                one way of closing, in each state, or the toolkit's arguments

Each case is a row of the table CASE_NAMES, which ctest runs as a test of
its own, e2e.closing.CASE, with a time limit of its own."""

import os
import re

import pytest

from harness.layout import START_BOX, Layout, colour_near, dark_mask, differing_pixels

CASES = [
    # how it is closed | the ball's state at that moment
    ("close-button", "stopped"),
    ("close-button", "running"),
    ("key c", "stopped"),
    ("key c", "running"),
    ("key alt+c", "stopped"),
    ("key alt+c", "running"),
    ("key shift+c", "stopped"),
    ("key alt+shift+c", "running"),
    ("key Caps_Lock c Caps_Lock", "stopped"),
    ("alt+F4", "stopped"),
    ("alt+F4", "running"),
    ("title-bar close box", "stopped"),
    ("title-bar close box", "running"),
    ("key Tab space", "stopped"),
    ("key Tab Return", "running"),
    ("window menu by keyboard", "stopped"),
    ("window menu by keyboard", "running"),
    ("window menu by mouse", "stopped"),
    ("window menu by mouse", "running"),
]


def close_box_centre(t):
    """The centre of the close box on the title bar, in absolute coordinates.
    Openbox draws each title-bar button as a small square window of the
    frame; with the layout in openbox-rc.xml the close box is the rightmost."""
    frame = t.parent(t.app.window)
    top = t.geometry(frame).y
    best = None
    for window in t.all_windows(frame):
        g = t.geometry(window)
        if g.w == g.h and 8 <= g.w <= 32 and g.y >= top and g.y + g.h <= t.client.y and (best is None or g.x > best.x):
            best = g
    return None if best is None else (best.x + best.w // 2, best.y + best.h // 2)


class Menu:
    """The window menu that openbox shows over the window: the one viewable
    top-level window besides the window's own frame that is bigger than
    openbox's tiny helper windows."""

    def __init__(self, t):
        self.t = t
        self.rect = None

    def shown(self):
        frame = self.t.parent(self.t.app.window)
        for window in self.t.root.query_tree().children:
            if window.id == frame.id or not self.t.viewable(window):
                continue
            g = self.t.geometry(window)
            if g.w > 32 and g.h > 32:
                self.rect = g
                return True
        return False

    def find_close_entry(self):
        """The middle of the menu's last entry, which is Close, found in a
        screenshot of the menu: its entries' texts and icons are dark on a
        light ground, and the last band of rows with dark pixels in them is
        the last entry's. A point at the band's height near the menu's right
        edge, where no text reaches, changes colour when the entry is
        selected."""
        r = self.rect
        shot = self.t.grab_root(r)
        dark = dark_mask(shot, below=80)
        rows = [y for y in range(r.h) if dark.crop((0, y, r.w, y + 1)).getbbox()]
        if not rows:
            self.t.fail("no entry to be seen in the window menu at %r" % r)
        bottom = rows[-1]
        top = bottom
        while top - 1 in rows:
            top -= 1
        y = (top + bottom) // 2
        self.close_entry = (r.x + r.w // 2, r.y + y)
        self.select_point = (r.w - 6, y)
        self.unselected = shot.getpixel(self.select_point)
        self.t.log("the window menu is at %r; its last entry spans rows %d %d" % (r, top, bottom))

    def close_entry_selected(self):
        return not colour_near(self.t.grab_root(self.rect).getpixel(self.select_point), self.unselected, 16)


def close_by(t, way):
    if way == "close-button":
        t.click(*Layout.CLOSE.centre)
    elif way == "alt+F4":
        # Openbox takes this key from the keyboard, through its grab, and
        # asks the window to close; XTEST input is what reaches that grab.
        t.key("alt+F4")
    elif way == "title-bar close box":
        at = close_box_centre(t)
        if at is None:
            t.fail("no close box found on the title bar of window %#x" % t.app.window.id)
        t.click_at(*at)
    elif way == "window menu by keyboard":
        # Alt+Space opens the window menu (see openbox-rc.xml) with no entry
        # selected; Up from there selects the last one, Close.
        menu = Menu(t)
        t.key("alt+space")
        if not t.wait_for(5, menu.shown):
            t.fail("%s: Alt+Space showed no window menu within 5 s" % way)
        menu.find_close_entry()
        t.key("Up")
        if not t.wait_for(5, menu.close_entry_selected):
            t.fail("%s: Up did not select the menu's last entry, Close" % way)
        t.key("Return")
    elif way == "window menu by mouse":
        # A right click on the title bar, above the client area's middle.
        menu = Menu(t)
        t.click(t.client.w // 2, -10, number=3)
        if not t.wait_for(5, menu.shown):
            t.fail("%s: a right click on the title bar showed no window menu within 5 s" % way)
        menu.find_close_entry()
        t.pointer_to(*menu.close_entry)
        if not t.wait_for(5, menu.close_entry_selected):
            t.fail("%s: the pointer on the menu's last entry at %d,%d did not select it" % ((way,) + menu.close_entry))
        t.button(True)
        t.button(False)
    elif way.startswith("key "):
        t.key(*way.split()[1:])
    else:
        t.fail("unknown way of closing: " + way)


def case_name(way):
    return re.sub(r"[^a-z0-9]+", "-", way.lower()).strip("-")


TOOLKIT_ARGUMENTS = "toolkit-arguments"
CASE_NAMES = list(dict.fromkeys(case_name(way) for way, _ in CASES)) + [TOOLKIT_ARGUMENTS]


def close_in_each_state(t, case):
    for way, state in CASES:
        if case_name(way) != case:
            continue
        t.start_app()
        if state == "running":
            t.click(*Layout.START.centre)
            if not t.wait_for(5, t.ball_moved_from, START_BOX):
                t.fail("%s, %s: the ball did not move within 5 s of Start" % (way, state))
        close_by(t, way)
        rc = t.wait_exit(5)
        if rc is None:
            t.fail("%s, %s: the program still runs 5 s after closing its window" % (way, state))
        if rc != 0:
            t.fail("%s, %s: the program ended with exit code %d, not 0" % (way, state, rc))
        t.log("%s, %s: exit code 0" % (way, state))


def toolkit_arguments_ignored(t):
    # The window as a plain start shows it, to hold the one started with
    # toolkit arguments against.
    t.pointer_to(1000, 740)
    t.start_app()
    plain = t.grab()
    t.stop_app()

    t.start_app("-platform", "offscreen", "-style", "fusion", "-geometry", "10x10")
    if (t.client.w, t.client.h) != (Layout.CLIENT_W, Layout.CLIENT_H):
        t.fail("started with toolkit arguments, the client area is %dx%d, not %dx%d"
               % (t.client.w, t.client.h, Layout.CLIENT_W, Layout.CLIENT_H))
    with_arguments = t.grab()
    differing = differing_pixels(plain, with_arguments)
    if differing:
        plain.save(os.path.join(os.getcwd(), t.name + "-plain.png"))
        with_arguments.save(os.path.join(os.getcwd(), t.name + "-with-arguments.png"))
        t.fail("started with toolkit arguments, the window looks different in %d pixels" % differing)
    t.close_expecting_zero(5, "started with toolkit arguments")
    t.log("toolkit arguments ignored, exit code 0")


@pytest.mark.parametrize("case", CASE_NAMES, ids=CASE_NAMES)
def test_closing(t, case):
    if case == TOOLKIT_ARGUMENTS:
        toolkit_arguments_ignored(t)
    else:
        close_in_each_state(t, case)
