"""A test that ends in the way ENDS_CASE names, for ends_check.py: every
way a test can end must say so on one line, run as a script by run() or as
a row by pytest."""

import os
import resource
import signal
import sys
import time

from harness.runner import run


def main(t):
    case = os.environ["ENDS_CASE"]
    if case == "fails":
        t.fail("the fixture's own reason")
    elif case == "breaks":
        raise ValueError("a fault in the test's own code")
    elif case == "exits":
        sys.exit(0)
    elif case == "killed":
        os.kill(os.getpid(), signal.SIGKILL)
    elif case == "aborts":
        # A crash, without leaving a core file wherever the test runs.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        os.abort()
    elif case == "ended":
        print("ready", os.environ["DESKTOP_XVFB_PID"], os.environ["DESKTOP_TMP"], flush=True)
        time.sleep(60)


def test_ends(t):
    main(t)


if __name__ == "__main__":
    run(main, program=None)
