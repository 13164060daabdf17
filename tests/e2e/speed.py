"""The speed set with the scroll bar, from the keyboard and with the mouse.
After every step the label reads "速さ＝" and the bar's position, the thumb
stands where that position puts it, and the label's pixels are the same
whenever it shows the same speed and differ between speeds. At speed 100 the
ball moves along the path of 100 pixels per tick; at speed 0 a running ball
stands still.

The label's text is read over the accessibility bus, where its accessible
name is its text: the screen offers no text to read."""


from harness.layout import LABEL_PREFIX, START_BOX, Layout, box_text, digest, label_digest, thumb
from harness.runner import run

KEY_STEPS = [
    # key | the speed after it. The focus is on the scroll bar.
    ("Right", 11),
    ("Page_Down", 21),
    ("Down", 22),
    ("Up", 21),
    ("Home", 0),
    ("Left", 0),  # nothing below the low end ...
    ("Right", 1),  # ... which the next step shows: one up from 0
    ("Page_Up", 0),
    ("End", 100),
    ("Right", 100),  # nothing above the high end either
    ("Page_Up", 90),
    ("Left", 89),
    ("Page_Down", 99),
    ("Page_Down", 100),  # a large step stops at the high end
    ("Page_Up", 90),
    ("Left", 89),
]

MOUSE_STEPS = [
    # what the mouse does | the speed after it
    ("left arrow", 88),
    ("right arrow", 89),
    ("groove left of the thumb", 79),
    ("groove right of the thumb", 89),
    ("thumb dragged beyond the right end", 100),
]


def thumb_fits(speed, seen):
    """The thumb's left edge for a speed: the groove less the thumb is the
    range over which it slides, from the groove's left end at 0 to its right
    end at 100. Rounding may put it one pixel either way."""
    left, right = seen
    want = Layout.GROOVE.x + speed * (Layout.GROOVE.w - (right - left + 1)) // 100
    return abs(left - want) <= 1


class Speed:
    def __init__(self, t, reader):
        self.t, self.reader = t, reader
        # The label's look for each speed seen so far, to hold later looks against.
        self.look_of = {}
        self.seen_look = self.seen_thumb = None

    def looks_right(self, speed):
        """The label's pixels are right for a speed when they are what they
        were the last time at that speed, or, at a speed not seen before,
        unlike those of every other speed seen. The pixels may follow the
        accessible name by a moment, so a look not changed yet is waited out."""
        shot = self.t.grab()
        self.seen_look, self.seen_thumb = label_digest(shot), thumb(shot)
        if self.seen_thumb is None or not thumb_fits(speed, self.seen_thumb):
            return False
        if speed in self.look_of:
            return self.seen_look == self.look_of[speed]
        return self.seen_look not in self.look_of.values()

    def check(self, speed, what):
        """The label and the bar after WHAT show SPEED."""
        t = self.t
        reads, seen = self.reader.reads(5, LABEL_PREFIX + str(speed))
        if not reads:
            t.fail("after %s the label reads '%s', not %s%d" % (what, seen, LABEL_PREFIX, speed))
        if not t.wait_for(5, self.looks_right, speed):
            t.fail("after %s the label reads %s%d, but the thumb spans %s and the label's pixels are %s" % (
                what, LABEL_PREFIX, speed, self.seen_thumb,
                "not those seen before at %d" % speed if speed in self.look_of else "those of another speed"))
        self.look_of[speed] = self.seen_look
        t.log("%s: %s%d, thumb at %s" % (what, LABEL_PREFIX, speed, self.seen_thumb))


def find_thumb(t):
    found = thumb(t.grab())
    if found is None:
        t.fail("no thumb to be seen in the scroll bar")
    return found


def do_with_mouse(t, what):
    """The mouse action of a step. Clicks in the groove go halfway between
    the thumb and the arrow button on that side, well clear of both."""
    g = Layout.GROOVE
    groove_left, groove_right = g.x, g.x + g.w - 1
    y = Layout.BAR_MIDDLE_Y
    if what == "left arrow":
        t.click(*Layout.LEFT_ARROW)
    elif what == "right arrow":
        t.click(*Layout.RIGHT_ARROW)
    elif what == "groove left of the thumb":
        left, _ = find_thumb(t)
        x = (groove_left + left - 1) // 2
        if not (x - groove_left >= 2 and left - x >= 2):
            t.fail("no room in the groove left of the thumb at %d" % left)
        t.click(x, y)
    elif what == "groove right of the thumb":
        _, right = find_thumb(t)
        x = (right + 1 + groove_right) // 2
        if not (x - right >= 2 and groove_right - x >= 2):
            t.fail("no room in the groove right of the thumb at %d" % right)
        t.click(x, y)
    # Beyond the end, but not so far that the toolkit takes the pointer for
    # gone from the bar and puts the thumb back where the drag began.
    elif what == "thumb dragged beyond the right end":
        left, right = find_thumb(t)
        t.drag((left + right) // 2, y, Layout.BAR.x + Layout.BAR.w + 20, y)
    elif what == "thumb dragged beyond the left end":
        left, right = find_thumb(t)
        t.drag((left + right) // 2, y, Layout.BAR.x - 20, y)
    else:
        t.fail("unknown mouse step: " + what)


def run_and_stop(t, speed, stops):
    """One Start/Stop cycle from where the ball stands, the last of STOPS
    or its stored place; adds the stop to STOPS and returns its box."""
    stops.append(t.run_and_stop(speed, 0.2, stops[-1][0] if stops else START_BOX))
    t.check_on_path(speed, stops)
    return stops[-1][0]


def main(t):
    t.start_app(env=t.environment(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
    speed = Speed(t, t.speed_reader())
    speed.check(10, "opening")

    t.key("Tab", "Tab", "Tab", "Tab")  # Start -> close button -> Stop -> the selected colour item -> the bar
    for key, value in KEY_STEPS:
        t.key(key)
        speed.check(value, key)
    for what, value in MOUSE_STEPS:
        do_with_mouse(t, what)
        speed.check(value, what)

    # The ball has stood at its stored place so far. At speed 100 at most
    # one stop in two or three leaves it inside the field, where it can be
    # seen, so the runs go on until two such stops have fitted the path.
    box = t.ball_now()
    if box != START_BOX:
        t.fail("the ball moved before Start, to %s" % box_text(box))
    stops = []
    seen = 0
    for run_number in range(1, 13):
        if run_and_stop(t, 100, stops) is not None:
            seen += 1
        if seen >= 2:
            break
    if seen < 2:
        t.fail("speed 100: in %d runs the ball stopped inside the field only %d times" % (run_number, seen))

    do_with_mouse(t, "thumb dragged beyond the left end")
    speed.check(0, "thumb dragged beyond the left end")

    # At speed 0 the running timer leaves the ball where it is, and a step
    # up from there sets it moving: the timer did run. Start takes the focus
    # from Stop, clicked last, as the click goes in, so its focus frame shows
    # that the click has reached the program before the ball is watched.
    before = t.ball_now()
    look = digest(t.grab(), Layout.START)
    t.click(*Layout.START.centre)
    if not t.wait_for(5, lambda: digest(t.grab(), Layout.START) != look):
        t.fail("speed 0: Start did not take the focus when clicked")
    still = t.wait_for(5, t.standing_still)
    if not still:
        t.fail("speed 0: the ball moves after Start")
    if still.box != before:
        t.fail("speed 0: the ball went from %s to %s after Start" % (box_text(before), box_text(still.box)))
    t.click(*Layout.RIGHT_ARROW)
    speed.check(1, "right arrow, running at speed 0")
    if not t.wait_for(5, t.ball_moved_from, before):
        t.fail("speed 1: the running ball did not move within 5 s")
    t.log("speed 0: the running ball stood still at %s; at speed 1 it moved" % box_text(before))


run(main)
