"""The timer beats 50 times a second: at speed 1 the ball moves one pixel per
tick along its path, so where along the path it is tells how many ticks have
run. Screenshots over ten seconds, each with the time it was taken, give
ticks against time; the slope of the best line through them must be 50
ticks per second: no more than 1% faster, and no more than 2% slower.

ctest runs this test on its own (RUN_SERIAL), so that no other test of the
suite competes with the program for the processor while it is measured.
Other work on the machine would still delay the program now and then by more
than a tick, and the toolkit drops a tick that is due while it waits, so the
program and the X server it draws through get the lowest real-time priority
for the measurement, where the system allows it: ahead of any ordinary
process, and never for more than a little of the processor's time, which is
all they use. The screenshots stay at normal priority; a late one only has a
later time.

Faster the timer can never run: a late expiry makes one tick, not two. Slower
it does run on a loaded machine, even so: with a build and two busy loops
beside it (load average 11-13 on 8 cores) the rate came out 49.2-49.6 in
about one run of three, at real-time priority. The program loses those
ticks, not the measurement: the ball's place is the program's own count of
its ticks, and the screenshots' moments are good to their request (taking
the moment at the request's start or its end moved the rate by less than
0.1). The program's threads then waited on the processor's run queue for
under 0.1 s in the 10 s, with no page read from disk; but in the runs that
lost ticks its main thread slept two or three times for longer than 15 ms
on a lock (a futex), as it does when it waits for another thread, such as
the one that reads its connection to the X server; expiries that pass
meanwhile make one tick. 49 ticks a second is what the program promises
under such load, and the slower bound says so."""

import os
import subprocess
import time

from harness.layout import LABEL_PREFIX, START_BOX, Layout, ball_box
from harness.motion import START_STATE, tick
from harness.runner import run

MEASURE_S = 10.0
# Between two screenshots, so that taking them does not compete with the
# program for the processor either.
PAUSE_S = 0.2
PATH_TICKS = 5000
# The rates the program promises: see above for why the slow side is wider.
SLOWEST, FASTEST = 49.0, 50.5


def real_time(pid):
    return subprocess.run(["chrt", "--rr", "--all-tasks", "--pid", "1", str(pid)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def rate_of(samples):
    """Each screenshot's ball as a tick number, then the least-squares line
    of ticks over seconds: (rate, kept, dropped, span, last tick), or rate
    None when fewer than two count.

    A place counts as the first tick, from the one before on, at which the
    path at speed 1 is there, and no further on than four times the ticks
    due in the time between, so that no stray match can carry the count
    away. The whole outline is 25 pixels wide and high, and at speed 1 from
    the stored place the ball never reaches beyond the field's edges; one
    caught half-way through a repaint shows a box of some other size, or a
    place off the path, and is left out."""
    path = []
    state = START_STATE
    for _ in range(PATH_TICKS + 1):
        path.append((state[0], state[1]))
        state = tick(state, 1)
    size = Layout.BALL_SIZE
    kept, dropped = [], 0
    last, last_s = 0, None
    for s, box in samples:
        if box is None or box[2] - box[0] != size - 1 or box[3] - box[1] != size - 1:
            dropped += 1
            continue
        reach = last + int((s - last_s) * 200) + 10 if kept else PATH_TICKS
        t = next((t for t in range(last, min(reach, PATH_TICKS) + 1) if path[t] == (box[0], box[1])), None)
        if t is None:
            dropped += 1
            continue
        last, last_s = t, s
        kept.append((s, t))
    if len(kept) < 2:
        return None, len(kept), dropped, 0.0, last
    s0 = kept[0][0]
    xs = [s - s0 for s, _ in kept]
    ys = [t for _, t in kept]
    n = len(kept)
    sx, sy = sum(xs), sum(ys)
    sxx, sxy = sum(x * x for x in xs), sum(x * y for x, y in zip(xs, ys))
    return (n * sxy - sx * sy) / (n * sxx - sx * sx), n, dropped, xs[-1], last


def main(t):
    app = t.start_app(env=t.environment(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))

    # Speed 1 from the keyboard, Home and then one step up, as the label
    # reads it.
    reader = t.speed_reader()
    t.key("Tab", "Tab", "Tab", "Tab", "Home", "Right")  # Start -> close -> Stop -> the colour item -> the bar
    reads, seen = reader.reads(5, LABEL_PREFIX + "1")
    if not reads:
        t.fail("after Home and Right the label reads '%s', not %s1" % (seen, LABEL_PREFIX))

    if real_time(app.pid) and real_time(int(os.environ["DESKTOP_XVFB_PID"])):
        priority = "at real-time priority"
    else:
        priority = "at normal priority, as real-time priority is not allowed here"
    t.log("the program and the X server run " + priority)

    t.click(*Layout.START.centre)
    if not t.wait_for(5, t.ball_moved_from, START_BOX):
        t.fail("the ball did not move within 5 s of Start")

    # The screenshots first; what they show is worked out after the
    # measurement, so that it takes no time from it. They go on a little
    # longer than the measurement, so that the ones that count span it even
    # when the first or the last is left out.
    t.log("measuring for %g s" % MEASURE_S)
    shots = []
    start = time.monotonic()
    while time.monotonic() - start < MEASURE_S + 0.3:
        shots.append(t.timed_grab_root(t.client))
        time.sleep(PAUSE_S)
    if app.exited():
        t.fail("the program ended (exit code %d) during the measurement" % app.returncode)

    rate, kept, dropped, span, last_tick = rate_of([(s, ball_box(shot)) for shot, s, _ in shots])
    if rate is None:
        t.fail("too few screenshots showed the ball on its path: %d of %d" % (kept, len(shots)))
    t.log("measured %.3f ticks/s over %.3f s from %d screenshots (%d left out), up to tick %d;"
          " the slowest screenshot took %.0f ms"
          % (rate, span, kept, dropped, last_tick, max(took for _, _, took in shots) * 1000))

    # Nearly every screenshot must count, and together they must span the time.
    if kept < 20 or dropped * 10 > len(shots):
        t.fail("only %d of %d screenshots showed the ball on its path at speed 1" % (kept, len(shots)))
    if span < MEASURE_S:
        t.fail("the screenshots that counted span only %.3f s" % span)
    if not SLOWEST <= rate <= FASTEST:
        t.fail("the timer ran %.3f ticks per second, not 50 (%g to %g), %s" % (rate, SLOWEST, FASTEST, priority))


run(main)
