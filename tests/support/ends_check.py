"""Every way a test from outside can end says so on one line, and its exit
code tells it: a pass, a failure, a fault in the test's own code, a test
that exits by itself, one killed outright or crashed, and one ended from
outside while it runs, which must also end its desktop at once. Each case
runs ends_fixture.py through the launchers, as ctest runs a test.

    ends_check.py
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from harness import load_scaled

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.join(HERE, "on_desktop.sh")
BUS_LAUNCHER = os.path.join(HERE, "..", "a11y", "on_desktop_bus.sh")
FIXTURE = os.path.join(HERE, "ends_fixture.py")

# case | exit code | the lines that must be in the output, as patterns
CASES = [
    ("passes", 0, [r"\] PASS$", r"^ends: the test passed \(exit code 0\)$"]),
    ("fails", 1, [r"^FAIL \[ends_fixture\]: the fixture's own reason$", r"^ends: the test failed \(exit code 1\)$"]),
    ("breaks", 1, [r"^FAIL \[ends_fixture\]: the test itself broke: ValueError: a fault in the test's own code$",
                   r"^ends: the test failed \(exit code 1\)$"]),
    ("exits", 1, [r"^FAIL \[ends_fixture\]: the test itself broke: SystemExit: 0$"]),
    ("killed", 137, [r"^ends: the test was killed by SIGKILL \(exit code 137\)"]),
    ("aborts", 134, [r"^ends: the test was ended by signal SIGABRT \(exit code 134\)$"]),
]
# The most an end from outside may take. On an idle machine the launcher
# ends within a second; at a load of 19 on 8 cores it took up to 3.6 s,
# nearly all of it the test's own end (its report, the screenshot, and on
# pytest the summary), while the desktop's processes ended in 0.2-0.4 s.
# So the limit grows with the load, up to 40 s: a launcher that waits for
# the test to end by itself (after 60 s) still fails it.
ENDED_WITHIN_S, ENDED_WITHIN_MOST_S = 10.0, 40.0


# The fixture's failures are wanted; their screenshots go to a scratch
# folder instead of beside the real tests' ones.
SCRATCH = tempfile.TemporaryDirectory(prefix="ends-check.")


def launch(case, *command):
    env = dict(os.environ, ENDS_CASE=case)
    # A group of its own, so that a launcher that does not end is ended
    # with everything it started, which would hold its output open.
    return subprocess.Popen(command, env=env, cwd=SCRATCH.name, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors="replace", start_new_session=True)


def kill_all(process):
    """Ends a launcher that did not end, and what it started."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def check(case, code, patterns, process, output, failures):
    lines = output.splitlines()
    if process.returncode != code:
        failures.append("%s: exit code %d, not %d" % (case, process.returncode, code))
    for pattern in patterns:
        if not any(re.search(pattern, line) for line in lines):
            failures.append("%s: no line matches %r" % (case, pattern))


# The fixture as each runner runs it: as a script, by the harness's run(),
# and as a row, by pytest with its conftest.py; each must tell every end.
RUNNERS = [
    ("", [FIXTURE]),
    (" on pytest", ["-m", "pytest", FIXTURE]),
]


def ended_from_outside(runner, failures):
    """SIGTERM to the launcher while the test runs: the launcher says so, the
    test reports where it was, and the desktop is gone soon after."""
    name, fixture = "ended" + runner[0], runner[1]
    process = launch("ended", LAUNCHER, "ends", *fixture)
    # pytest begins with its own lines; a fixture that never gets ready
    # ends after its own 60 s at most.
    ready = []
    for line in process.stdout:
        ready = line.split()
        if "ready" in ready:
            ready = ready[ready.index("ready"):]
            break
    if len(ready) != 3 or ready[0] != "ready":
        process.kill()
        failures.append("%s: the fixture did not start: %r" % (name, ready))
        return
    xvfb, tmp = int(ready[1]), ready[2]
    load = os.getloadavg()[0]
    limit = load_scaled(ENDED_WITHIN_S, ENDED_WITHIN_MOST_S, load=load)
    sent = time.monotonic()
    process.send_signal(signal.SIGTERM)
    try:
        output, _ = process.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        kill_all(process)
        output, _ = process.communicate()
        failures.append("%s: the launcher still ran %.0f s after SIGTERM (load %.1f)" % (name, limit, load))
    took = time.monotonic() - sent
    print("%s: the launcher ended %.2f s after SIGTERM (limit %.0f s at load %.1f)" % (name, took, limit, load))
    check(name, 143, [r"^ends: ended by SIGTERM from outside, with the test still running$",
                         r"^FAIL \[ends_fixture\]: ended by SIGTERM from outside after [0-9.]+ s, "
                         r"at ends_fixture\.py:[0-9]+ in main$"], process, output, failures)
    if os.path.exists("/proc/%d" % xvfb) and "zombie" not in open("/proc/%d/status" % xvfb).read():
        failures.append("%s: the X server (process %d) outlived the launcher" % (name, xvfb))
    if os.path.exists(tmp):
        failures.append("%s: the scratch folder %s outlived the launcher" % (name, tmp))
    sys.stdout.write("".join("  | " + line + "\n" for line in output.splitlines()))


def main():
    failures = []
    # All at once, each on a desktop of its own: one after the other they
    # took a minute on a loaded machine.
    running = [(case + runner, code, patterns, launch(case, LAUNCHER, "ends", *fixture))
               for runner, fixture in RUNNERS for case, code, patterns in CASES]
    # The launcher of the widget tests on a real display reports the same way.
    running.append(("killed on the bus launcher", 137, [r"^a11y: the test was killed by SIGKILL \(exit code 137\)"],
                    launch("killed", BUS_LAUNCHER, "/bin/sh", "-c", "kill -KILL $$")))
    # A skip is neither a pass nor a failure: ctest tells it by its own code,
    # which each launcher must hand on as it came, and say so.
    running.append(("skipped", 77, [r"^ends: the test was skipped \(exit code 77\)$"],
                    launch("skipped", LAUNCHER, "ends", "-c", "import sys; sys.exit(77)")))
    running.append(("skipped on the bus launcher", 77, [r"^a11y: the test was skipped \(exit code 77\)$"],
                    launch("skipped", BUS_LAUNCHER, "/bin/sh", "-c", "exit 77")))
    for runner in RUNNERS:
        ended_from_outside(runner, failures)
    for case, code, patterns, process in running:
        try:
            output, _ = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            kill_all(process)
            output, _ = process.communicate()
            failures.append("%s: the launcher still ran after 60 s" % case)
        check(case, code, patterns, process, output, failures)
        print("%s: exit code %d" % (case, process.returncode))
    if failures:
        print("FAIL: a test's end was not told as it happened:\n  " + "\n  ".join(failures))
        return 1
    print("ends: every way a test ends is told on one line")
    return 0


sys.exit(main())
