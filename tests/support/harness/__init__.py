"""What the tests from outside share: the real program on the virtual desktop
that tests/desktop.sh starts (see on_desktop.sh), driven only by XTEST input
and read only from what any X client can see: window properties,
screenshots, the program's exit code, and, where a text must be read, the
accessibility bus as a screen reader reads it.

One module a role:

    layout   the window's stored layout, its colours, and the pixel readers
    motion   the motion rule and the search for the ball along its path
    session  the one X connection: input, window properties, screenshots
    program  the program's start with the desktop's environment or more,
             its end, and what /proc tells of it
    atspi    the window as a screen reader reads it
    runner   how a test ends and is told: run(), Test

A reader returns what it read; nothing is left behind in attributes for a
later call to pick up. A test waits for conditions, never for a fixed time
that may be too short on a loaded machine, and it reads what the screen
shows rather than guessing when it was drawn.
"""

import os
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(os.path.dirname(HERE))


class Failure(Exception):
    """A test's check failed; its message is the one-line reason."""


def load_scaled(seconds, most, load=None, cores=None):
    """A time limit of SECONDS, as it holds on a machine with half its cores
    or more to spare, grown with the load on a busier one: there every
    process waits its turn for the processor, twice as long at a load of
    one a core. Never more than MOST, so that a wait that never ends still
    fails within a time that is stated. LOAD (the one-minute load average)
    and CORES are the machine's unless given."""
    load = os.getloadavg()[0] if load is None else load
    cores = (os.cpu_count() or 1) if cores is None else cores
    return min(most, seconds * max(1.0, 2.0 * load / cores))


def wait_for(seconds, condition, *args, what=None, each=None, every=0.05):
    """Runs CONDITION(*ARGS) every EVERY seconds until it is true; returns
    its value. After SECONDS it raises Failure ("timed out waiting for
    WHAT") where WHAT is given, and returns False where not, for a caller
    that says the failure in words of its own or takes another way. EACH,
    where given, runs before every look, such as a client library's events."""
    deadline = time.monotonic() + seconds
    while True:
        if each is not None:
            each()
        value = condition(*args)
        if value:
            return value
        if time.monotonic() >= deadline:
            if what is not None:
                raise Failure("timed out waiting for " + what)
            return False
        time.sleep(every)
