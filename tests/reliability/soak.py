"""A long run at top speed: the speed set to 100 from the keyboard, the ball
started, and the program left running for SECONDS (second argument). Its
resident memory, read from the kernel after a warm-up and again at the end,
must grow by at most 1 %, and every ball seen on the screenshots taken twice
a second must lie on the motion path at speed 100. At the end the close
button still ends the program with exit code 0."""

import os
import sys
import time

from harness.layout import START_BOX, ball_box, box_text
from harness.program import rss_kb, sanitized
from harness.runner import run

WARM_UP_S = 5


def main(t):
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else t.fail("usage: soak.py PATH-TO-bouncing-ball SECONDS")
    if seconds <= WARM_UP_S:
        t.fail("a soak needs more than the %d s of warm-up" % WARM_UP_S)
    off_path_shot = os.path.join(os.getcwd(), "soak-off-path.png")
    if os.path.exists(off_path_shot):
        os.remove(off_path_shot)

    app = t.start_app()
    path = app.outline.path_boxes(100)

    # Start has the focus; four Tabs reach the bar (close button, Stop, the
    # colour item, the bar), where End sets 100; one more goes round to Start.
    before = t.label_digest_now()
    t.key("Tab", "Tab", "Tab", "Tab", "End")
    if not t.wait_for(5, t.label_changed_from, before):
        t.fail("End on the speed bar did not change the speed's label")
    t.key("Tab", "space")
    started = t.now()
    if not t.wait_for(5, t.ball_moved_from, START_BOX):
        t.fail("Space on Start did not set the ball moving")
    t.log("speed 100, running; soaking for %d s" % seconds)

    samples = off_path = 0
    first_off = None
    rss_start, rss_peak = None, 0
    visible = set()
    end = started + seconds
    next_look = started
    while t.now() < end:
        now = t.now()
        if rss_start is None and now - started >= WARM_UP_S:
            rss_start = rss_kb(app.pid) or t.fail("cannot read the program's resident memory")
            t.log("after %d s of warm-up the resident memory is %d KiB" % (WARM_UP_S, rss_start))
        shot = t.grab()
        box = ball_box(shot)
        samples += 1
        if box not in path:
            off_path += 1
            if first_off is None:
                first_off = "%s at %d s" % (box_text(box), now - started)
                shot.save(off_path_shot)
        if box is not None:
            visible.add(box)
        rss_peak = max(rss_peak, rss_kb(app.pid) or 0)
        # Every half second on the dot, however long the look took.
        next_look += 0.5
        now = t.now()
        if next_look > now:
            time.sleep(next_look - now)
        else:
            next_look = now
    rss_end = rss_kb(app.pid) or t.fail("cannot read the program's resident memory at the end")
    if app.exited():
        t.fail("the program ended during the soak (exit code %d)" % app.returncode)

    t.log("%d looks, %d different places of the ball seen, %d off its path" % (samples, len(visible), off_path))
    t.log("resident memory: %d KiB after warm-up, %d KiB at the end (peak %d KiB): %+.2f %%"
          % (rss_start, rss_end, rss_peak, (rss_end - rss_start) * 100 / rss_start))

    if off_path:
        t.fail("%d of %d looks saw the ball off its path at speed 100, first %s" % (off_path, samples, first_off))
    # Moving at 100 the ball shows at four places in the field and is out of
    # sight at the others; a ball that stands or is not drawn shows fewer.
    if len(visible) < 3:
        t.fail("in %d looks the ball was seen at only %d places: it does not move" % (samples, len(visible)))
    # A sanitized build's resident memory says nothing of leaks; there the
    # soak checks the path only.
    if sanitized(t.program):
        t.log("a sanitized build: its resident memory says nothing of leaks, so it is not judged")
    elif rss_end * 100 > rss_start * 101:
        t.fail("the resident memory grew from %d KiB to %d KiB, more than 1 %%" % (rss_start, rss_end))

    t.close_expecting_zero(10, "after the soak")


run(main)
