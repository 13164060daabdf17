"""When the X server goes away under it, the program ends within 5 s by
itself, with an exit code, not a crash: no signal ends it (an abort or a
segmentation fault there would leave a core dump), and it does not hang on
a connection that is gone. Whether the server is asked to end or killed
outright, the ball running or standing, makes no difference.

Each case, a row of CASES, ends its X server, so each runs on a desktop of
its own: ctest runs it as reliability.x_server_gone.SIGNAL-STATE, through
on_desktop.sh (`pytest -k term-running x_server_gone.py` by hand).
"""

import os
import signal
import time

import pytest

from harness.layout import START_BOX, Layout

CASES = [
    # the signal Xvfb gets | the ball's state at that moment
    ("TERM", "running"),
    ("TERM", "stopped"),
    ("KILL", "running"),
]


@pytest.mark.parametrize("name, state", CASES, ids=["%s-%s" % (name.lower(), state) for name, state in CASES])
def test_x_server_gone(t, name, state):
    t.start_app()
    if state == "running":
        t.click(*Layout.START.centre)
        if not t.wait_for(5, t.ball_moved_from, START_BOX):
            t.fail("%s, %s: the ball did not move within 5 s of Start" % (name, state))

    os.kill(int(os.environ["DESKTOP_XVFB_PID"]), getattr(signal, "SIG" + name))
    gone_at = time.monotonic()
    # Nothing may look at the display that is gone, not even the failure
    # screenshot.
    t.display_gone()

    rc = t.wait_exit(5)
    if rc is None:
        t.fail("%s, %s: the program still runs 5 s after the X server went away" % (name, state))
    took = int((time.monotonic() - gone_at) * 1000)
    with open(t.app.log, errors="replace") as log:
        said = ([line.strip() for line in log if line.strip()] or ["nothing"])[-1]
    if rc > 128:
        t.fail("%s, %s: the program was ended by signal %s (exit code %d) after the X server went away"
               % (name, state, signal.Signals(rc - 128).name, rc))
    t.log("%s, %s: exit code %d within %d ms; it said: %s" % (name, state, rc, took, said))

