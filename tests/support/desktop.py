"""What the tests from outside share: the real program on the virtual desktop
that tests/desktop.sh starts (see on_desktop.sh), driven only by XTEST input
and read only from what any X client can see: window properties,
screenshots, the program's exit code, and, where a text must be read, the
accessibility bus as a screen reader reads it.

Everything goes through one X connection that stays open for the whole test:
input, properties and screenshots alike. A screenshot is then one GetImage
request, whose moment is known to a millisecond, instead of a process
started for each one, which was seen to hold the program up on a busy
machine; and its bytes are Python's own, copied out of the server's reply,
with no library memory to be freed too early.

The window's layout, the colours and the motion rule are written here once,
for every test that needs them. A test waits for conditions, never for a
fixed time that may be too short on a loaded machine, and it reads what the
screen shows rather than guessing when it was drawn.

A test is a function run by run(): a failure raises Failure, and run()
prints its reason on one line, then the program's log, and leaves a
screenshot of the display beside where ctest runs the test. A fault of the
test's own and an end by a signal from outside are told the same way, the
latter with where the test was at that moment.
"""

import hashlib
import os
import signal
import subprocess
import sys
import time
import traceback

from PIL import Image, ImageChops
from Xlib import X, XK, Xatom
from Xlib import display as xdisplay
from Xlib import error as xerror
from Xlib.ext import xtest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)


# ---------------------------------------------------------------- layout

class Rect:
    """A rectangle in client coordinates (or absolute ones, where told)."""

    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    @property
    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def box(self):
        """As Pillow's crop box: left, top, right, bottom (exclusive)."""
        return self.x, self.y, self.x + self.w, self.y + self.h

    def contains(self, x, y, margin=0):
        """Whether X,Y lies in the rectangle grown by MARGIN on every side
        (shrunk, if MARGIN is negative)."""
        return (self.x - margin <= x < self.x + self.w + margin
                and self.y - margin <= y < self.y + self.h + margin)

    def __repr__(self):
        return "%dx%d+%d+%d" % (self.w, self.h, self.x, self.y)


class Layout:
    """The window's stored layout in client coordinates, as the tests use it."""

    CLIENT_W, CLIENT_H = 378, 446
    # The field the ball moves in, and the ball's size and stored place in it.
    PANEL = Rect(32, 16, 337, 225)
    BALL_SIZE = 25
    BALL_LEFT, BALL_TOP = 128, 32
    START = Rect(40, 272, 129, 49)
    STOP = Rect(40, 328, 129, 41)
    CLOSE = Rect(40, 376, 129, 49)
    # The speed's scroll bar, with a square arrow button at each end and the
    # groove between them in which the thumb slides. The thumb is 13 pixels
    # wide.
    BAR = Rect(184, 248, 185, 17)
    BAR_ARROW = 16
    THUMB_W = 13
    GROOVE = Rect(BAR.x + BAR_ARROW, BAR.y, BAR.w - 2 * BAR_ARROW, BAR.h)
    BAR_MIDDLE_Y = BAR.y + BAR.h // 2
    LEFT_ARROW = (BAR.x + BAR_ARROW // 2, BAR_MIDDLE_Y)
    RIGHT_ARROW = (BAR.x + BAR.w - BAR_ARROW // 2, BAR_MIDDLE_Y)
    # The speed's label, the strip left of the scroll bar.
    LABEL = Rect(32, 248, 150, 16)
    # The colour group, and in it each item a cell 71 x 17 at 8, 13 + 17 * I.
    COLOUR_GROUP = Rect(240, 272, 81, 153)
    # The group's frame, which starts half a line of its caption below the
    # group's top, and each item's radio ring, a circle RING pixels across
    # at the left of its cell, centred on it.
    COLOUR_FRAME = Rect(240, 278, 81, 147)
    RING = 12
    # The item that the stored layout selects.
    STORED_ITEM = 4

    @staticmethod
    def item(index):
        """Colour item INDEX (0 = Red .. 7 = Lime); its centre is on the caption."""
        return Rect(248, 285 + 17 * index, 71, 17)

    @classmethod
    def ring(cls, index):
        """The square that colour item INDEX's radio ring fills."""
        item = cls.item(index)
        return Rect(item.x, item.y + (item.h - cls.RING) // 2, cls.RING, cls.RING)

    @classmethod
    def thumb_centre_x(cls, speed):
        """Where the thumb's middle stands at SPEED: the groove less the thumb
        is the range over which it slides, 0 at its left end, 100 at its right."""
        travel = cls.GROOVE.w - cls.THUMB_W
        return cls.GROOVE.x + cls.THUMB_W // 2 + (travel * speed * 2 + 100) // 200

    @classmethod
    def ball_centre(cls, left=None, top=None):
        """The ball's centre in client coordinates, with its corner at LEFT,TOP
        of the field (the stored place unless told)."""
        left = cls.BALL_LEFT if left is None else left
        top = cls.BALL_TOP if top is None else top
        return cls.PANEL.x + left + cls.BALL_SIZE // 2, cls.PANEL.y + top + cls.BALL_SIZE // 2


# The ball's outline box at its stored place, before any tick.
START_BOX = (Layout.BALL_LEFT, Layout.BALL_TOP,
             Layout.BALL_LEFT + Layout.BALL_SIZE - 1, Layout.BALL_TOP + Layout.BALL_SIZE - 1)

# The colour items in their order, each with the ball's fill it chooses.
COLOURS = [
    ("Red", (255, 0, 0)),
    ("Blue", (0, 0, 255)),
    ("Green", (0, 128, 0)),
    ("Yellow", (255, 255, 0)),
    ("White", (255, 255, 255)),
    ("Black", (0, 0, 0)),
    ("Purple", (128, 0, 128)),
    ("Lime", (0, 255, 0)),
]
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)

LABEL_PREFIX = "速さ＝"


def colour_near(a, b, tolerance=8):
    return a is not None and all(abs(p - q) <= tolerance for p, q in zip(a, b))


def box_text(box):
    return "none" if box is None else "%d %d %d %d" % box


# ---------------------------------------------------------------- motion

def step(position, direction, speed, limit):
    """One tick of the motion rule on one axis: at or past the far limit the
    direction turns back, at or before zero it turns forward, then the
    position moves by direction times speed."""
    if position >= limit:
        direction = -1
    if position <= 0:
        direction = 1
    return position + direction * speed, direction


LIMIT_X = Layout.PANEL.w - Layout.BALL_SIZE
LIMIT_Y = Layout.PANEL.h - Layout.BALL_SIZE


def tick(state, speed):
    """One tick on both axes of a state (x, y, dx, dy) in field coordinates."""
    x, y, dx, dy = state
    x, dx = step(x, dx, speed, LIMIT_X)
    y, dy = step(y, dy, speed, LIMIT_Y)
    return x, y, dx, dy


START_STATE = (Layout.BALL_LEFT, Layout.BALL_TOP, 1, 1)


class Outline:
    """The ball's outline as the program drew it at the stored place, as
    offsets from its corner. Where the field's edge cuts the ball off, the
    box seen is that of the outline's pixels that stay inside; a circle cut
    off at its left or right side is also lower than a whole one, by how much
    depending on its drawing, so the boxes are worked out from these pixels."""

    def __init__(self, offsets):
        self.offsets = offsets
        # The searches ask for the same few places again and again.
        self.boxes = {}

    def shown(self, px, py):
        """The box of the outline inside the field with the corner at PX,PY."""
        box = self.boxes.get((px, py), False)
        if box is False:
            w, h = Layout.PANEL.w, Layout.PANEL.h
            inside = [(px + ox, py + oy) for ox, oy in self.offsets if 0 <= px + ox < w and 0 <= py + oy < h]
            box = None
            if inside:
                xs, ys = [x for x, _ in inside], [y for _, y in inside]
                box = (min(xs), min(ys), max(xs), max(ys))
            self.boxes[(px, py)] = box
        return box

    def path_ticks(self, speed, stops, ticks=2000):
        """Where along its path from the stored place the ball can be after
        runs that each ended with it standing still. Each stop is (box, most
        ticks the run can have taken). Returns the ticks (0 = the stored
        place) at which the last box fits the whole sequence; none when no
        tick among the first TICKS does.

        Positions alone recur along the path with other directions, so only
        a tick within the most ticks of a possible tick of the run before
        counts: that is what shows a second run going on the way the first
        one went."""
        boxes = []
        state = START_STATE
        for _ in range(ticks + 1):
            boxes.append(self.shown(state[0], state[1]))
            state = tick(state, speed)
        possible = {0}
        for box, most in stops:
            possible = {t for t in range(1, ticks + 1)
                        if boxes[t] == box and any(c < t <= c + most for c in possible)}
        return sorted(possible)

    def path_boxes(self, speed, ticks=2000):
        """Every box the ball shows along its path from the stored place at
        SPEED; the path repeats long before 2000 ticks at any speed."""
        boxes = set()
        state = START_STATE
        for _ in range(ticks + 1):
            boxes.add(self.shown(state[0], state[1]))
            state = tick(state, speed)
        return boxes

    def track(self, anchor, runs):
        """Where the ball can be after runs that each ended with it standing
        still, from a box ANCHOR where it was seen standing still but whose
        directions are not known, as after input the test did not follow.
        Each run is (speed, box, fewest ticks, most ticks). Every place whose
        outline shows as ANCHOR, with each pair of directions, is a start;
        each run keeps the states from which the rule reaches its box within
        its ticks. Returns (ticks of the last run, left, top) for each state
        that fits the whole sequence."""
        size = Layout.BALL_SIZE
        states = {(px, py, dx, dy)
                  for px in range(anchor[2] - size + 1, anchor[0] + 1)
                  for py in range(anchor[3] - size + 1, anchor[1] + 1)
                  if self.shown(px, py) == anchor
                  for dx in (-1, 1) for dy in (-1, 1)}
        last_ticks = {}
        for speed, box, fewest, most in runs:
            last_ticks = {}
            for state in states:
                for t in range(most + 1):
                    if t >= fewest and self.shown(state[0], state[1]) == box:
                        last_ticks.setdefault(state, set()).add(t)
                    state = tick(state, speed)
            states = set(last_ticks)
        return sorted((t, s[0], s[1]) for s, ts in last_ticks.items() for t in ts)


# ---------------------------------------------------------------- pixels

def dark_mask(image, below=64):
    """A mask of the pixels dark in every channel."""
    bands = [band.point(lambda v: 255 if v < below else 0) for band in image.split()]
    return ImageChops.multiply(ImageChops.multiply(bands[0], bands[1]), bands[2])


def ball_box(shot):
    """The box around the dark pixels of the ball's outline inside the field,
    in field coordinates, as (left, top, right, bottom) inclusive, or None.
    Nothing else in the field is near black, and the field clips a ball that
    overshoots its edge, so the box is the visible part."""
    found = dark_mask(shot.crop(Layout.PANEL.box())).getbbox()
    return None if found is None else (found[0], found[1], found[2] - 1, found[3] - 1)


def thumb(shot):
    """Where the scroll bar's thumb is, as (left, right) in client x
    inclusive, or None. The thumb and the arrow buttons have a black lower
    edge; the groove's dotted pattern between them has none, so in the bar's
    bottom row the black run inside the groove is the thumb."""
    g = Layout.GROOVE
    row = dark_mask(shot.crop((g.x, g.y + g.h - 1, g.x + g.w, g.y + g.h)))
    xs = [g.x + i for i, v in enumerate(row.getdata()) if v]
    if not xs or xs[-1] - xs[0] + 1 != len(xs):
        return None
    return xs[0], xs[-1]


def digest(shot, rect):
    return hashlib.md5(shot.crop(rect.box()).tobytes()).hexdigest()


def label_digest(shot):
    """A digest of the speed's label: the screen offers no text to read, but
    the tests can see it change (and read it over the accessibility bus)."""
    return digest(shot, Layout.LABEL)


def colour_count(image, limit=None):
    colours = image.getcolors(limit or image.width * image.height)
    return len(colours) if colours is not None else limit + 1


def differing_pixels(a, b):
    """How many pixels of two pictures of the same size differ, by as little
    as one step in one channel."""
    r, g, b = ImageChops.difference(a, b).split()
    most = ImageChops.lighter(ImageChops.lighter(r, g), b)
    return most.point(lambda v: 1 if v else 0).histogram()[1]


# ---------------------------------------------------------------- the test

class Failure(Exception):
    pass


class App:
    """One run of the program: its process, its log and, once shown, its window."""

    def __init__(self, process, log, run):
        self.process, self.log, self.run = process, log, run
        self.pid = process.pid
        self.window = None

    def exited(self):
        return self.process.poll() is not None

    @property
    def returncode(self):
        """The exit code as a shell tells it: 128 + N for an end by signal N."""
        code = self.process.poll()
        return 128 - code if code is not None and code < 0 else code


FROM_COMMAND_LINE = object()


class Test:
    """One test from outside: the program's path from the command line, the
    scratch folder of the desktop it runs on, one X connection, and the
    program it started last."""

    def __init__(self, program=FROM_COMMAND_LINE, name=None):
        # A test run once for each of several cases names each run, so that
        # runs side by side leave failure screenshots of their own.
        self.name = name or os.path.splitext(os.path.basename(sys.argv[0]))[0]
        self.t0 = time.monotonic()
        if program is FROM_COMMAND_LINE:
            if len(sys.argv) < 2:
                raise Failure("usage: %s PATH-TO-bouncing-ball" % sys.argv[0])
            program = sys.argv[1]
        self.program = program
        if self.program is not None and not os.access(self.program, os.X_OK):
            raise Failure("%s is not an executable program" % self.program)
        self.tmp = os.environ.get("DESKTOP_TMP")
        if not self.tmp:
            raise Failure("no desktop to run on: start the test through tests/support/on_desktop.sh")
        self.failure_shot = os.path.join(os.getcwd(), self.name + "-failure.png")
        if os.path.exists(self.failure_shot):
            # A stale one from an earlier run would only mislead.
            os.remove(self.failure_shot)
        self.runs = 0
        self.app = None
        self.apps = []
        # The environment the program starts with; a test may add to it.
        self.env = dict(os.environ)
        self.outline = None
        self.box = None
        self.still_at = None
        self.display = None
        self.connect()

    # ------------------------------------------------------------ reporting

    def log(self, message):
        t = time.monotonic() - self.t0
        print("[%s %d.%03ds] %s" % (self.name, int(t), int(t * 1000) % 1000, message), flush=True)

    def fail(self, message):
        raise Failure(message)

    def now(self):
        return time.monotonic()

    def wait_for(self, seconds, condition, *args):
        """Runs CONDITION every 50 ms until it is true; returns its value, or
        False after SECONDS."""
        deadline = time.monotonic() + seconds
        while True:
            value = condition(*args)
            if value:
                return value
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.05)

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

    # ------------------------------------------------------------ program

    def launch(self, argv, env=None):
        """Starts ARGV, its output in a log of its own, as self.app; with
        ENV in place of the desktop's environment where given."""
        self.runs += 1
        log = os.path.join(self.tmp, "app%d.log" % self.runs)
        with open(log, "wb") as out:
            process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                       env=self.env if env is None else env)
        self.app = app = App(process, log, self.runs)
        self.apps.append(app)
        return app

    def shown_or_ended(self, app, seconds):
        """Whether APP mapped a window (then app.window) or ended within
        SECONDS."""
        def shown():
            if app.exited():
                return True
            windows = self.windows_of(app.pid)
            if windows:
                app.window = windows[0]
            return bool(windows)
        return self.wait_for(seconds, shown)

    def start_app(self, *args, program=None):
        """Starts the program with ARGS and waits until its window is mapped,
        active, has the keyboard focus and has been drawn. Sets self.app and
        self.client, the client area as an absolute Rect."""
        app = self.launch([program or self.program, *args])
        if not self.shown_or_ended(app, 20):
            self.fail("the program showed no window within 20 s")
        if app.exited():
            self.fail("the program exited with code %d before showing a window" % app.returncode)
        if not self.wait_for(10, self.active_and_focused, app.window):
            self.fail("window %#x did not become active with the keyboard focus within 10 s" % app.window.id)
        self.read_geometry()
        # A window not yet drawn shows the black root behind it: one colour.
        def painted_shot():
            shot = self.grab()
            return shot if colour_count(shot, 3) > 2 else None
        painted = self.wait_for(10, painted_shot)
        if not painted:
            self.fail("window %#x was not drawn within 10 s" % app.window.id)
        # The ball has not moved yet: its outline, as offsets from its
        # corner, is what following it along its path needs.
        x0, y0 = Layout.PANEL.x + Layout.BALL_LEFT, Layout.PANEL.y + Layout.BALL_TOP
        ball = dark_mask(painted.crop((x0, y0, x0 + Layout.BALL_SIZE, y0 + Layout.BALL_SIZE)))
        self.outline = Outline([(i % Layout.BALL_SIZE, i // Layout.BALL_SIZE)
                                for i, v in enumerate(ball.getdata()) if v])
        self.box = START_BOX
        return app

    def read_geometry(self):
        try:
            self.client = self.geometry(self.app.window)
        except xerror.XError as e:
            self.fail("cannot read the geometry of window %#x: %s" % (self.app.window.id, e))
        return self.client

    def wait_exit(self, seconds):
        """Waits for the program to end; returns its exit code, or None."""
        if not self.wait_for(seconds, self.app.exited):
            return None
        return self.app.returncode

    def stop_app(self):
        app = self.app
        if app is not None and not app.exited():
            end_process(app.process)
        self.app = None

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

    # ------------------------------------------------------------ pixels

    def grab(self):
        """The client area as it is on the screen now."""
        # A window that is gone would read as a black screen and mislead
        # every check after it; the program's end is the failure to tell.
        if self.app is not None and self.app.exited():
            self.fail("the program ended (exit code %d) while the test still looked at its window"
                      % self.app.returncode)
        return self.grab_root(self.client)

    def ball_now(self):
        """Where the ball is on the screen now; kept in self.box."""
        self.shot = self.grab()
        self.box = ball_box(self.shot)
        return self.box

    def ball_moved_from(self, box):
        return self.ball_now() != box

    def ball_standing_still(self):
        """Two looks 200 ms apart, ten ticks of a running timer, see the same box."""
        before = self.ball_now()
        time.sleep(0.2)
        after = self.ball_now()
        self.still_at = time.monotonic()
        return after == before

    def max_ticks(self, since):
        """The most ticks the 20 ms timer can have run from SINCE until the
        last still look. A late timer never fires twice to catch up, so at
        most one tick falls in each 20 ms; one more allows for the clock."""
        return int((self.still_at - since) * 1000) // 20 + 1

    def run_and_stop(self, speed, seconds):
        """One Start/Stop cycle from where the ball stands, letting it run for
        about SECONDS; returns the stop as (box, most ticks) for following
        the ball along its path."""
        start = self.box
        since = self.now()
        self.click(*Layout.START.centre)
        if not self.wait_for(5, self.ball_moved_from, start):
            self.fail("speed %d: the ball did not move within 5 s of Start" % speed)
        time.sleep(seconds)
        self.click(*Layout.STOP.centre)
        if not self.wait_for(5, self.ball_standing_still):
            self.fail("speed %d: the ball still moves 5 s after Stop" % speed)
        return self.box, self.max_ticks(since)

    def check_on_path(self, speed, stops):
        """The ball stands where its path at SPEED can have brought it
        through STOPS, each (box, most ticks) of one run, the last where it
        stands now."""
        ticks = self.outline.path_ticks(speed, stops)
        if not ticks:
            self.fail("speed %d: after the runs %s (box|most ticks) the ball is off its path"
                      % (speed, "; ".join("%s|%d" % (box_text(b), m) for b, m in stops)))
        self.log("speed %d: stopped at %s, at tick %s of the path"
                 % (speed, box_text(self.box), " ".join(map(str, ticks))))

    def close_expecting_zero(self, seconds, context):
        """Clicks the close button and waits SECONDS for the program to end
        with exit code 0; CONTEXT begins the failure's reason."""
        self.click(*Layout.CLOSE.centre)
        rc = self.wait_exit(seconds)
        if rc is None:
            self.fail("%s, the program still runs %d s after Close" % (context, seconds))
        if rc != 0:
            self.fail("%s, the program ended with exit code %d, not 0" % (context, rc))

    def idle(self):
        """Whether the program has worked through the input sent so far: with
        the ball standing, it then uses no processor time at all. Its time, in
        clock ticks of 10 ms, may grow by one tick in 300 ms, not more."""
        before = cpu_ticks(self.app.pid)
        time.sleep(0.3)
        after = cpu_ticks(self.app.pid)
        return before is not None and after is not None and after - before <= 1

    def label_digest_now(self):
        return label_digest(self.grab())

    def label_changed_from(self, before):
        return self.label_digest_now() != before

    def pixels(self, *points):
        shot = self.grab()
        return [shot.getpixel(p) for p in points]

    # ------------------------------------------------------------ accessibility

    def speed_reader(self):
        """The speed's label and bar of the program started last, as a screen
        reader finds them on the accessibility bus; the label's accessible
        name is its text, so this is how the tests read the speed as a text."""
        return SpeedReader(self)


class SpeedReader:
    def __init__(self, test):
        sys.path.insert(0, os.path.join(TESTS, "a11y"))
        import pyatspi
        from atspi_client import find_window, walk, wait_for

        self.wait = lambda condition, seconds: wait_for(condition, seconds, "", required=False)

        def find_controls():
            window = find_window()
            if window is None:
                return None
            bar = label = None
            for node in walk(window):
                role = node.getRole()
                if role == pyatspi.ROLE_SCROLL_BAR and node.name == "speed":
                    bar = node
                elif role == pyatspi.ROLE_LABEL and label is None:
                    label = node
            return (bar, label) if bar is not None and label is not None else None

        found = self.wait(find_controls, 30)
        if not found:
            test.fail("the speed bar and its label were not found on the accessibility bus")
        self.bar, self.label = found
        self.value = self.bar.queryValue()

    def text(self):
        # The client library answers from a cache that only events keep
        # current; the question is what the program says now.
        self.label.clearCache()
        self.text_seen = self.label.name
        return self.text_seen

    def reads(self, seconds, text):
        """Waits until the label reads TEXT, for at most SECONDS; what it read
        last is in text_seen either way."""
        return bool(self.wait(lambda: self.text() == text, seconds))

    def shows(self, speed, seconds):
        """Waits until the bar's value and the label's text both tell SPEED;
        returns what they told last as one line, and whether they agreed."""
        seen = {}

        def agree():
            seen["value"] = self.value.currentValue
            seen["label"] = self.text()
            return seen["value"] == speed and seen["label"] == LABEL_PREFIX + str(speed)
        ok = bool(self.wait(agree, seconds))
        return ok, "speed bar value %g, label %s" % (seen["value"], seen["label"])


def cpu_ticks(pid):
    """The processor time a process has used, user and system, in clock ticks."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rpartition(")")[2].split()
    except OSError:
        return None
    return int(fields[11]) + int(fields[12])


def rss_kb(pid):
    """The resident memory of a process in KiB, from the kernel's own account."""
    try:
        with open("/proc/%d/status" % pid) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    except (OSError, StopIteration):
        return None


def sanitized(program):
    """Whether PROGRAM was built with AddressSanitizer. Its allocator keeps
    freed memory in quarantine, so such a build's resident memory grows
    however well the program frees, and says nothing of leaks: there
    LeakSanitizer checks the freeing instead."""
    libraries = subprocess.run(["ldd", program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return "libasan" in libraries.stdout


def end_process(process, seconds=2.5):
    """Stops a child: politely first, then for sure."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Ended(BaseException):
    """A signal from outside ended the test: not an Exception, so that no
    test's own handler of errors can take it for one of its own."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def ended_by_signal(signum, _frame):
    raise Ended(signum)


# The signals with which a test is ended from outside: ctest's user's
# Ctrl-C, the launcher's trap, a closed terminal.
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def where_in_test(tb):
    """The innermost place of a traceback in a test's own files (neither
    this harness's nor a library's), as file:line in function; else the
    innermost place."""
    frames = traceback.extract_tb(tb)
    if not frames:
        return "before the test began"

    def in_a_test(frame):
        path = os.path.abspath(frame.filename)
        return path.startswith(TESTS + os.sep) and path != os.path.abspath(__file__)
    ours = [f for f in frames if in_a_test(f)] or frames
    frame = ours[-1]
    return "%s:%d in %s" % (os.path.basename(frame.filename), frame.lineno, frame.name)


def report(test, reason, details=""):
    """A failure's one-line reason, then the details and the program's logs,
    and a screenshot of the display as it is, beside where the test runs."""
    name = test.name if test else os.path.splitext(os.path.basename(sys.argv[0]))[0]
    print("FAIL [%s]: %s" % (name, reason), file=sys.stderr, flush=True)
    if details:
        sys.stderr.write(details)
    if test is None:
        return
    for app in test.apps:
        try:
            with open(app.log, errors="replace") as log:
                text = log.read()
        except OSError as e:
            text = "(the log cannot be read: %s)\n" % e
        if text:
            sys.stderr.write("--- app%d.log ---\n%s" % (app.run, text))
    if test.display is not None:
        try:
            test.save_screen(test.failure_shot)
            print("[%s] the screen at the failure: %s" % (name, test.failure_shot), file=sys.stderr)
        except (Failure, xerror.XError, xerror.ConnectionClosedError, OSError):
            pass


def run(main, program=FROM_COMMAND_LINE, name=None):
    """Runs a test: MAIN(test), and exits 0 when it passes and 1 when not,
    or 128 + N when signal N ended it. Every end prints one line saying how.
    Ends every program the test started, also when the test is ended."""
    for signum in ENDING_SIGNALS:
        signal.signal(signum, ended_by_signal)
    t0 = time.monotonic()
    test = None
    code = 1
    try:
        test = Test(program, name)
        main(test)
        test.log("PASS")
        code = 0
    except Failure as failure:
        report(test, str(failure))
    except Ended as ended:
        # A second signal must not cut the report and the clean-up short;
        # the launcher ends this process for sure if it takes too long.
        for signum in ENDING_SIGNALS:
            signal.signal(signum, signal.SIG_IGN)
        report(test, "ended by %s from outside after %.1f s, at %s"
               % (signal.Signals(ended.signum).name, time.monotonic() - t0, where_in_test(ended.__traceback__)),
               traceback.format_exc())
        code = 128 + ended.signum
    except BaseException as error:
        report(test, "the test itself broke: %s: %s" % (type(error).__name__, error), traceback.format_exc())
    finally:
        if test is not None:
            for app in test.apps:
                end_process(app.process)
    sys.exit(code)
