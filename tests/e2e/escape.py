"""Escape does nothing, whichever button has the focus and whether the ball
stands or runs: the window stays open and the ball keeps its state."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import START_BOX, Layout, box_text, run  # noqa: E402

CASES = [
    # where the focus is | the ball's state | keys that get there first
    ("Start", "stopped", []),
    ("close button", "stopped", ["Tab"]),
    ("Stop", "running", ["Tab", "Tab"]),
]


def main(t):
    for focus, state, keys in CASES:
        app = t.start_app()
        if state == "running":
            t.click(*Layout.START.centre)
            if not t.wait_for(5, t.ball_moved_from, START_BOX):
                t.fail("%s, %s: the ball did not move after Start" % (focus, state))
        t.key(*keys)
        t.key("Escape")
        # Half a second is long enough for a close or a button press to show.
        time.sleep(0.5)
        if app.exited() or not t.viewable(app.window):
            t.fail("%s, %s: Escape closed the window (exit code %s)" % (focus, state, app.returncode))
        box = t.ball_now()
        if state == "running":
            if not t.wait_for(5, t.ball_moved_from, box):
                t.fail("%s, %s: the ball stopped after Escape" % (focus, state))
        elif box != START_BOX:
            t.fail("%s, %s: the ball moved after Escape, to %s" % (focus, state, box_text(box)))
        t.log("%s, %s: Escape changed nothing" % (focus, state))
        t.stop_app()


run(main)
