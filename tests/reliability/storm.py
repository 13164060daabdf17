"""Storms of real input on the window, each sent as fast as the X server
takes it: a burst of random keys and clicks, 100 drags of the speed bar's
thumb from end to end, 1,000 colour changes, and 1,000 presses of Start and
Stop, half by mouse and half by keyboard. Afterwards the program still runs,
the speed bar and its label (read over AT-SPI) agree on the position the
input left, the ball shows the colour chosen last, it is where the motion
rule puts it, the timer still ticks every 20 ms, and Close ends the program
with exit code 0.

The storms follow a random seed, printed at the start and with a failure;
REL_SEED=N repeats a run.

The storms are one test and not rows of a table, since each starts from
what the one before it left and the checks at the end are on all of them
at once: the drags start from the focus and speed set after the burst,
the ball's path is fitted from where it stood after the drags through the
key storm's stop and the timed runs, its colour is the colour storm's last
click, and the timer's rate is measured after every storm has gone
through the same program. A fresh program a storm would lose that last
part, a fault that only the storms together bring out."""

import os
import random
import time

from harness import Failure
from harness.layout import COLOURS, START_BOX, Layout, box_text, colour_near
from harness.runner import run

# Tab order: Start, close button, Stop, the selected colour item, the speed bar.
FOCUSABLE = [Layout.START, None, Layout.STOP, None, Layout.BAR]
# None of the keys that close the window (c, C, Alt+C, Alt+F4). Space and
# Enter close it too when the close button has the focus, so the burst sends
# them only when it knows the close button does not have it.
BURST_KEYS = ["Tab", "shift+Tab", "Left", "Right", "Up", "Down", "Home", "End", "Page_Up", "Page_Down",
              "Escape", "a", "d", "s", "x", "z", "1", "0", "F2"]
PRESS_KEYS = ["space", "Return", "KP_Enter"]


class Storms:
    def __init__(self, t, rng):
        self.t, self.rng = t, rng

    def at(self, x, y):
        """Client coordinates X,Y as absolute ones, for a chain of input."""
        return ("move", self.t.client.x + x, self.t.client.y + y)

    def click(self, x, y):
        return [self.at(x, y), ("down", 1), ("up", 1)]

    def burst(self, count):
        """Random keys and clicks anywhere in the window but on the close
        button, keeping track of where the focus can be (-1: not known)."""
        rng, c = self.rng, self.t.client
        events, keys, clicks = [], 0, 0
        focus = 0
        for _ in range(count):
            if rng.randrange(2):
                if focus >= 0 and focus != 1 and rng.randrange(4) == 0:
                    key = rng.choice(PRESS_KEYS)
                else:
                    key = rng.choice(BURST_KEYS)
                if key == "Tab" and focus >= 0:
                    focus = (focus + 1) % 5
                elif key == "shift+Tab" and focus >= 0:
                    focus = (focus + 4) % 5
                # On a button the arrows walk the focus along the window's
                # children, which the burst does not follow.
                elif key in ("Left", "Right", "Up", "Down") and focus <= 2:
                    focus = -1
                events.append(("key", key))
                keys += 1
                continue
            # Half the clicks go anywhere in the window, half onto a control.
            while True:
                if rng.randrange(2):
                    x, y = rng.randrange(c.w), rng.randrange(c.h)
                else:
                    kind = rng.randrange(4)
                    target = [Layout.START, Layout.STOP, None, Layout.BAR][kind] or Layout.item(rng.randrange(8))
                    x, y = target.x + rng.randrange(target.w), target.y + rng.randrange(target.h)
                if not Layout.CLOSE.contains(x, y, 4):
                    break
            # A press on a control moves the focus to it; a press near a
            # control's edge may or may not, and one elsewhere leaves it.
            new = "unchanged"
            for f in (0, 2, 4):
                if FOCUSABLE[f].contains(x, y, -2):
                    new = f
                elif FOCUSABLE[f].contains(x, y, 2):
                    new = "unknown"
            if Layout.COLOUR_GROUP.contains(x, y, 2):
                new = "unknown"
                if any(Layout.item(i).contains(x, y, -2) for i in range(8)):
                    new = 3
            if new == "unknown":
                focus = -1
            elif new != "unchanged":
                focus = new
            events += self.click(x, y)
            clicks += 1
        return events, keys, clicks

    def thumb_drags(self, drags, start):
        """Drags of the thumb from end to end, the first from where it stands
        at START to the left end, then alternately to the right and the left;
        an even number ends at the right end. Each drag presses on the thumb,
        moves in a dozen uneven steps to well past the far end and lets go."""
        rng = self.rng
        y0 = Layout.BAR_MIDDLE_Y
        left_end, right_end = Layout.BAR.x - 15, Layout.BAR.x + Layout.BAR.w + 15
        events, motions = [], 0
        at = Layout.thumb_centre_x(start)
        for d in range(drags):
            target = left_end if d % 2 == 0 else right_end
            events += [self.at(at, y0), ("down", 1)]
            for s in range(1, 13):
                x = at + (target - at) * s // 12 + (rng.randrange(7) - 3 if s < 12 else 0)
                events.append(self.at(x, y0 + rng.randrange(9) - 4))
                motions += 1
            events.append(("up", 1))
            at = Layout.thumb_centre_x(0 if target == left_end else 100)
        return events, motions

    def colour_clicks(self, count):
        """Clicks on colour items: a quarter on the item already selected,
        the rest on any. The burst left some item selected, which the first
        click does not know. Returns the events, the re-clicks and the last."""
        events, reclicks, current = [], 0, -1
        for _ in range(count):
            item = current if current >= 0 and self.rng.randrange(4) == 0 else self.rng.randrange(8)
            if item == current:
                reclicks += 1
            events += self.click(*Layout.item(item).centre)
            current = item
        return events, reclicks, current


def storms(t, rng):
    s = Storms(t, rng)
    app = t.start_app(env=t.environment(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
    reader = t.speed_reader()

    # The ball runs from the start, so that the burst finds it moving.
    t.click(*Layout.START.centre)
    if not t.wait_for(5, t.ball_moved_from, START_BOX):
        t.fail("the ball did not move within 5 s of Start")

    events, keys, clicks = s.burst(1000)
    t.log("burst: %d random keys and %d random clicks" % (keys, clicks))
    t.send(events)

    # Stop, then the speed bar gets the focus (Stop, the colour item, the
    # bar) and a position the first drag must move the thumb away from.
    t.click(*Layout.STOP.centre)
    t.key("Tab", "Tab", "Home", "Page_Down", "Page_Down", "Page_Down")
    if not t.wait_for(60, t.idle):
        t.fail("the program was still busy 60 s after the burst")
    if app.exited():
        t.fail("the program ended during the burst (exit code %d)" % app.returncode)
    t.log("burst survived; speed set to 30")

    events, motions = s.thumb_drags(100, 30)
    t.log("drags: 100 from end to end, with %d pointer moves" % motions)
    t.send(events)
    if not t.wait_for(60, t.idle):
        t.fail("the program was still busy 60 s after the drags")
    agree, seen = reader.shows(100, 15)
    if not agree:
        t.fail("after the drags: " + seen)
    t.log("after the drags: " + seen)

    # Back to speed 10 for the rest, from the bar that still has the focus.
    t.key(*["Page_Up"] * 9)
    if not t.wait_for(10, t.idle):
        t.fail("the program was still busy 10 s after setting the speed")
    still = t.wait_for(5, t.standing_still)
    if not still:
        t.fail("the ball still moves after Stop")
    # The burst may have left the ball outside the field, where it cannot be
    # seen; a short run brings it back at once.
    if still.box is None:
        t.click(*Layout.START.centre)
        if not t.wait_for(5, t.ball_moved_from, None):
            t.fail("the ball did not come back into the field")
        t.click(*Layout.STOP.centre)
        still = t.wait_for(5, t.standing_still)
        if not still:
            t.fail("the ball still moves after Stop")
    anchor = still.box
    t.log("the ball stands at " + box_text(anchor))

    events, reclicks, last_item = s.colour_clicks(1000)
    t.log("colours: 1000 clicks, %d of them on the item already selected, the last on %s"
          % (reclicks, COLOURS[last_item][0]))
    t.send(events)
    # The clicks are sent long before a slow program has taken them: they
    # wait in its queue. The storm of Stop and Start below must not be
    # taken for over while these are still being worked through, so the
    # program must be idle first; the ball stands, so then it has taken all.
    if not t.wait_for(60, t.idle):
        t.fail("the program was still busy 60 s after the colour clicks")

    # 500 clicks, alternately Stop and Start, ending on Start: the ball runs.
    since = t.now()
    t.send(250 * (s.click(*Layout.STOP.centre) + s.click(*Layout.START.centre)))
    # Moving twice: once could still be a Start in the middle of the storm.
    seen = []

    def moved_from(box):
        seen.append(t.ball_now())
        return seen[-1] != box
    if not (t.wait_for(30, moved_from, anchor) and t.wait_for(30, moved_from, seen[-1])):
        t.fail("after 500 clicks ending on Start the ball does not keep moving")
    t.log("500 clicks ending on Start: the ball runs")

    # 500 presses from the keyboard, Start having the focus after its click:
    # Space on Start, Tab twice past the close button to Stop, Enter on
    # Stop, and back again, ending on Stop: the ball stands.
    keys = []
    for i in range(250):
        keys += ["space", "Tab", "Tab", "Return"] + (["shift+Tab", "shift+Tab"] if i < 249 else [])
    t.send([("key", k) for k in keys])
    if not t.wait_for(60, t.idle):
        t.fail("the program was still busy 60 s after the key presses")
    still = t.wait_for(5, t.standing_still)
    if not still:
        t.fail("after 500 key presses ending on Stop the ball still moves")
    storm_stop = (10, still.box, 1, still.most_ticks(since))
    t.log("500 key presses (%d keystrokes) ending on Stop: the ball stands at %s" % (len(keys), box_text(still.box)))

    # Speed 1 for the timed runs, from Stop (the colour item, the bar): one
    # pixel a tick on both axes tells each tick apart, where at speed 10 the
    # same places come round again too soon to count ticks by them.
    t.key("Tab", "Tab", "Home", "Right")

    # Three seconds of running, timed between the two clicks: 150 ticks of
    # 20 ms, give or take 5 %. The toolkit drops the ticks that a process
    # kept from running for more than 20 ms has missed, so on a machine
    # overloaded for a moment a run may come out short; up to three runs are
    # made, and one of them must hit. A timer that runs twice, or not at all,
    # misses every time. Each run must also go on along the path.
    timed = []
    timed_ticks = centre = None
    for attempt in range(1, 4):
        t.send(s.click(*Layout.START.centre) + [("sleep", 3)] + s.click(*Layout.STOP.centre))
        still = t.wait_for(5, t.standing_still)
        if not still:
            t.fail("the ball still moves after timed run %d's Stop" % attempt)
        timed.append((1, still.box, 0, 400))
        runs = [storm_stop] + timed
        fits = app.outline.track(anchor, runs)
        if not fits:
            t.fail("from %s the runs %s (speed|box|ticks) are off the ball's path"
                   % (box_text(anchor), " ".join("%d|%s|%d|%d" % (v, box_text(b), lo, hi) for v, b, lo, hi in runs)))
        for ticks, left, top in fits:
            # The ball's centre, which after runs at speeds 10 and 1 is
            # always inside the field.
            if centre is None:
                centre = Layout.ball_centre(left, top)
            if 150 * 19 <= ticks * 20 <= 150 * 21:
                centre = Layout.ball_centre(left, top)
                timed_ticks = ticks
        t.log("timed run %d stopped at %s, on the path after %s ticks"
              % (attempt, box_text(still.box), " or ".join(str(f[0]) for f in fits)))
        if timed_ticks is not None:
            break
        centre = None
    if timed_ticks is None:
        t.fail("none of three timed runs of 3 s took 150 ticks within 5 %")
    t.log("the timer's rate holds: %d ticks in 3 s" % timed_ticks)

    name, rgb = COLOURS[last_item]
    fill = t.pixels(centre)[0]
    if not colour_near(fill, rgb):
        t.fail("the ball's centre at %d,%d is %s, not %s (%s)" % (centre + (fill, rgb, name)))
    t.log("the ball is " + name)
    agree, seen = reader.shows(1, 15)
    if not agree:
        t.fail("at the end: " + seen)
    t.log("at the end: " + seen)

    t.close_expecting_zero(10, "after the storms")
    t.log("closed with exit code 0")


def main(t):
    seed = int(os.environ.get("REL_SEED") or time.time_ns() // 1000 % 1000000)
    t.log("random seed %d" % seed)
    try:
        storms(t, random.Random(seed))
    except Failure as failure:
        raise Failure("%s (random seed %d; REL_SEED=%d repeats the run)" % (failure, seed, seed))


run(main)
