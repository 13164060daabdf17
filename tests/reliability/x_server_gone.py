"""When the X server goes away under it, the program ends within 5 s by
itself, with an exit code, not a crash: no signal ends it (an abort or a
segmentation fault there would leave a core dump), and it does not hang on
a connection that is gone. Whether the server is asked to end or killed
outright, the ball running or standing, makes no difference.

    x_server_gone.py PROGRAM                    every case, each on a desktop of its own
    x_server_gone.py PROGRAM SIGNAL STATE       one case, run by on_desktop.sh
"""

import os
import signal
import subprocess
import sys
import time

from harness.layout import START_BOX, Layout
from harness.runner import ENDING_SIGNALS, run

CASES = [
    # the signal Xvfb gets | the ball's state at that moment
    ("TERM", "running"),
    ("TERM", "stopped"),
    ("KILL", "running"),
]
LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "on_desktop.sh")


def one_case(t):
    name, state = sys.argv[2], sys.argv[3]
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


def every_case():
    # A display of its own for each case. A signal to this process goes on
    # to the case's launcher, whose trap ends the case and its desktop with
    # a line saying so; this process then ends with the launcher's code.
    for name, state in CASES:
        case = subprocess.Popen([LAUNCHER, "x_server_gone", os.path.abspath(__file__), sys.argv[1], name, state])
        for signum in ENDING_SIGNALS:
            signal.signal(signum, lambda signum, _frame: case.send_signal(signum))
        code = case.wait()
        if code != 0:
            print("FAIL [x_server_gone]: the case %s, %s ended with exit code %d" % (name, state, code),
                  file=sys.stderr, flush=True)
            sys.exit(code if code > 1 else 1)
    print("[x_server_gone] PASS: every case", flush=True)


if len(sys.argv) == 4:
    run(one_case)
elif len(sys.argv) == 2:
    every_case()
else:
    sys.exit("usage: x_server_gone.py PROGRAM [SIGNAL STATE]")
