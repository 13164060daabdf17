"""The one X connection that a test holds open from start to end: input
through XTEST, window properties, and screenshots.

Input, properties and screenshots alike go through it. A screenshot is then
one GetImage request, whose moment is known to a millisecond, instead of a
process started for each one, which was seen to hold the program up on a
busy machine; and its bytes are Python's own, copied out of the server's
reply, with no library memory to be freed too early."""

import os
import time

from PIL import Image
from Xlib import X, XK, Xatom
from Xlib import display as xdisplay
from Xlib import error as xerror
from Xlib.ext import xtest

from harness import Failure, wait_for
from harness.layout import Rect


class Session:
    """The X connection, and the client area of the window being driven
    (client, an absolute Rect), to which click() and drag() are relative."""

    def __init__(self):
        self.display = None
        self.client = None
        self.connect()

    def fail(self, message):
        raise Failure(message)

    def wait_for(self, seconds, condition, *args, what=None):
        return wait_for(seconds, condition, *args, what=what)

    # ------------------------------------------------------------ display

    def connect(self):
        """The one X connection, and what a screenshot needs to know of the screen."""
        try:
            self.display = xdisplay.Display()
        except (xerror.DisplayError, xerror.ConnectionClosedError) as e:
            raise Failure("cannot connect to the display %s: %s" % (os.environ.get("DISPLAY"), e))
        self.screen = self.display.screen()
        self.root = self.screen.root
        formats = {f.depth: f.bits_per_pixel for f in self.display.display.info.pixmap_formats}
        visual = next(v for d in self.screen.allowed_depths for v in d.visuals
                      if v.visual_id == self.screen.root_visual)
        if (self.screen.root_depth != 24 or formats.get(24) != 32
                or self.display.display.info.image_byte_order != X.LSBFirst or visual.red_mask != 0xFF0000):
            raise Failure("the screen's pixels are not 32-bit BGRX but depth %d, %s bits, order %d, red %#x"
                          % (self.screen.root_depth, formats.get(24), self.display.display.info.image_byte_order,
                             visual.red_mask))
        self.atoms = {}
        # The pointer starts in the screen's middle, where the window will
        # be placed; moved aside it cannot hover over anything by accident.
        self.pointer_to(1000, 740)

    def atom(self, name):
        if name not in self.atoms:
            self.atoms[name] = self.display.intern_atom(name)
        return self.atoms[name]

    def display_gone(self):
        """The X server has been ended under the test: nothing may look at it."""
        self.display = None

    def grab_root(self, rect):
        """The area RECT of the screen in absolute coordinates as an RGB
        picture, from one GetImage request. An image of another size than
        asked for is a failure, not a picture."""
        try:
            reply = self.root.get_image(rect.x, rect.y, rect.w, rect.h, X.ZPixmap, 0xFFFFFFFF)
        except xerror.XError as e:
            raise Failure("the screen cannot be read at %r: %s" % (rect, e))
        data = reply.data
        if reply.depth != 24 or len(data) != rect.w * rect.h * 4:
            raise Failure("the server's image of %r is %d bytes at depth %d, not %d"
                          % (rect, len(data), reply.depth, rect.w * rect.h * 4))
        return Image.frombytes("RGB", (rect.w, rect.h), bytes(data), "raw", "BGRX")

    def timed_grab_root(self, rect):
        """A screenshot with its moment and how long reading it took. The
        moment is when the request went out: the X server takes the picture
        as the request arrives, and what follows is the reply's way back and
        this process's reading of it, which on a loaded machine took up to
        150 ms and would make a moment in the middle of it that late."""
        before = time.monotonic()
        shot = self.grab_root(rect)
        return shot, before, time.monotonic() - before

    def save_screen(self, path):
        self.grab_root(Rect(0, 0, self.screen.width_in_pixels, self.screen.height_in_pixels)).save(path)

    # ------------------------------------------------------------ windows

    def prop(self, window, name, type_=X.AnyPropertyType):
        try:
            p = window.get_full_property(self.atom(name), type_)
        except xerror.XError:
            return None
        return p

    def text_prop(self, window, name):
        """A text property as (its type's name, its value), or None."""
        p = self.prop(window, name)
        if p is None:
            return None
        value = p.value
        if isinstance(value, bytes):
            value = value.decode("utf-8", "replace")
        return self.display.get_atom_name(p.property_type), value

    def all_windows(self, under=None):
        stack = [under or self.root]
        while stack:
            window = stack.pop()
            yield window
            try:
                stack.extend(window.query_tree().children)
            except xerror.XError:
                pass

    def viewable(self, window):
        try:
            return window.get_attributes().map_state == X.IsViewable
        except xerror.XError:
            return False

    def windows_of(self, pid):
        """The viewable windows whose _NET_WM_PID is PID."""
        found = []
        for window in self.all_windows():
            p = self.prop(window, "_NET_WM_PID", Xatom.CARDINAL)
            if p is not None and len(p.value) and p.value[0] == pid and self.viewable(window):
                found.append(window)
        return found

    def parent(self, window):
        return window.query_tree().parent

    def geometry(self, window):
        """The window's place on the screen and its size, as an absolute Rect."""
        g = window.get_geometry()
        at = self.root.translate_coords(window, 0, 0)
        return Rect(at.x, at.y, g.width, g.height)

    def active_and_focused(self, window):
        active = self.prop(self.root, "_NET_ACTIVE_WINDOW", Xatom.WINDOW)
        if active is None or not len(active.value) or active.value[0] != window.id:
            return False
        focus = self.display.get_input_focus().focus
        # The focus may be on a window inside the program's own.
        while hasattr(focus, "id") and focus.id != self.root.id:
            if focus.id == window.id:
                return True
            focus = self.parent(focus)
        return False

    # ------------------------------------------------------------ input

    def pointer_at(self, x, y):
        p = self.root.query_pointer()
        return (p.root_x, p.root_y) == (x, y)

    def pointer_to(self, x, y):
        """Moves the pointer to absolute X,Y and waits until the server has it there."""
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)
        self.display.sync()
        if not self.wait_for(5, self.pointer_at, x, y):
            self.fail("the pointer did not arrive at %d,%d" % (x, y))

    def button(self, down, number=1):
        xtest.fake_input(self.display, X.ButtonPress if down else X.ButtonRelease, number)
        self.display.sync()

    def click_at(self, x, y, number=1):
        """A click at absolute X,Y."""
        self.pointer_to(x, y)
        self.button(True, number)
        self.button(False, number)

    def click(self, x, y, number=1):
        """A click at client coordinates X,Y."""
        self.click_at(self.client.x + x, self.client.y + y, number)

    def drag(self, x0, y0, x1, y1, steps=8, arrived=None):
        """A left-button drag in client coordinates (outside the client area
        too, onto the window's frame): the button goes down at the start, the
        pointer moves to the end in even steps, each one arrived before the
        next, and the button comes up there.

        The window manager takes up a drag on the frame at a motion that goes
        far enough, and follows only the motions after that; on a busy
        machine that may be the last. ARRIVED, where given, tells whether the
        window has followed the drag to its end; until it has, the pointer
        goes a pixel aside and back, and the button stays down."""
        cx, cy = self.client.x, self.client.y
        self.pointer_to(cx + x0, cy + y0)
        self.button(True)
        for i in range(1, steps + 1):
            self.pointer_to(cx + x0 + (x1 - x0) * i // steps, cy + y0 + (y1 - y0) * i // steps)

        def followed():
            if arrived():
                return True
            self.pointer_to(cx + x1 + 1, cy + y1 + 1)
            self.pointer_to(cx + x1, cy + y1)
            return False
        if arrived is not None and not self.wait_for(5, followed):
            self.button(False)
            self.fail("the window did not follow the drag from %d,%d to %d,%d" % (x0, y0, x1, y1))
        self.button(False)
        # A drag on the frame is the window manager's, which holds the
        # pointer until it has finished the move or the resize; input sent
        # before then would still belong to it.
        if not self.wait_for(5, self.pointer_free):
            self.fail("the pointer is still held 5 s after a drag to %d,%d" % (x1, y1))

    def pointer_free(self):
        """Whether no client holds the pointer in a grab, which a grab of our
        own, let go at once, tells."""
        status = self.root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE, X.CurrentTime)
        if status != X.GrabSuccess:
            return False
        self.display.ungrab_pointer(X.CurrentTime)
        self.display.sync()
        return True

    MODIFIERS = {"alt": "Alt_L", "shift": "Shift_L", "ctrl": "Control_L", "super": "Super_L"}

    def keycode(self, name):
        keysym = XK.string_to_keysym(self.MODIFIERS.get(name.lower(), name))
        code = self.display.keysym_to_keycode(keysym) if keysym else 0
        if not code:
            self.fail("the keyboard has no key %r" % name)
        return code

    def key_events(self, stroke):
        """The XTEST events of one stroke such as "alt+shift+c": the
        modifiers go down in order, the key goes down and up, the modifiers
        come up in the reverse order."""
        if os.environ.get("DESKTOP_KEYS") == "unsettled":
            # The window manager may still be taking its key bindings anew
            # at the first key; see settle_keyboard.py.
            self.fail("the test types, but its desktop was started for a test that types nothing (--no-keys)")
        codes = [self.keycode(part) for part in stroke.split("+")]
        return [(X.KeyPress, c) for c in codes] + [(X.KeyRelease, c) for c in reversed(codes)]

    def key(self, *strokes, delay=0.03):
        """Key strokes to whatever has the focus, DELAY seconds apart, as a
        person types them."""
        for stroke in strokes:
            for kind, code in self.key_events(stroke):
                xtest.fake_input(self.display, kind, code)
                self.display.sync()
                if delay:
                    time.sleep(delay / 2)

    def send(self, events):
        """A whole chain of input as fast as the X server takes it: each
        event is ("move", x, y) absolute, ("down"/"up", button), ("key",
        stroke) or ("sleep", seconds)."""
        for event in events:
            kind = event[0]
            if kind == "move":
                xtest.fake_input(self.display, X.MotionNotify, x=event[1], y=event[2])
            elif kind in ("down", "up"):
                xtest.fake_input(self.display, X.ButtonPress if kind == "down" else X.ButtonRelease, event[1])
            elif kind == "key":
                for k, code in self.key_events(event[1]):
                    xtest.fake_input(self.display, k, code)
            elif kind == "sleep":
                self.display.sync()
                time.sleep(event[1])
            self.display.flush()
        self.display.sync()
