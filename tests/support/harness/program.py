"""The program's start and end, and what the kernel tells of it: each run
with its log, on the desktop's environment or one made from it with a
test's additions."""

import os
import subprocess
import time


class App:
    """One run of the program: its process, its log and, once shown, its
    window and the ball's outline as it was first drawn."""

    def __init__(self, process, log, run):
        self.process, self.log, self.run = process, log, run
        self.pid = process.pid
        self.window = None
        self.outline = None

    def exited(self):
        return self.process.poll() is not None

    @property
    def returncode(self):
        """The exit code as a shell tells it: 128 + N for an end by signal N."""
        code = self.process.poll()
        return 128 - code if code is not None and code < 0 else code


class Launcher:
    """Starts programs on the desktop and keeps each run, so that every one
    can be reported and ended. TMP is the desktop's scratch folder, where the
    logs go."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.runs = 0
        self.app = None
        self.apps = []
        # The desktop's own environment, which no test changes: each start
        # gets it, or one made from it by environment().
        self.desktop_env = dict(os.environ)

    def environment(self, base=None, **changes):
        """The desktop's environment (or BASE) with CHANGES: a name given
        None is left out, any other is set to its value."""
        env = dict(self.desktop_env if base is None else base)
        for name, value in changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def launch(self, argv, env=None):
        """Starts ARGV, its output in a log of its own, as self.app; with
        ENV in place of the desktop's environment where given."""
        self.runs += 1
        log = os.path.join(self.tmp, "app%d.log" % self.runs)
        with open(log, "wb") as out:
            process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                       env=self.desktop_env if env is None else env)
        self.app = app = App(process, log, self.runs)
        self.apps.append(app)
        return app

    def wait_exit(self, seconds):
        """Waits for the program to end; returns its exit code, or None."""
        if not self.wait_for(seconds, self.app.exited):
            return None
        return self.app.returncode

    def stop_app(self):
        app = self.app
        if app is not None and not app.exited():
            end_process(app.process)
        self.app = None

    def idle(self):
        """Whether the program has worked through the input sent so far: with
        the ball standing, it then uses no processor time at all. Its time, in
        clock ticks of 10 ms, may grow by one tick in 300 ms, not more."""
        before = cpu_ticks(self.app.pid)
        time.sleep(0.3)
        after = cpu_ticks(self.app.pid)
        return idle_between(before, after)

    def end_all(self):
        for app in self.apps:
            end_process(app.process)


def idle_between(before, after):
    """Whether a process that used BEFORE and then AFTER clock ticks of
    processor time 300 ms apart stood idle: one tick of 10 ms allows for
    where the kernel's count happened to fall."""
    return before is not None and after is not None and after - before <= 1


def cpu_ticks(pid):
    """The processor time a process has used, user and system, in clock ticks."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rpartition(")")[2].split()
    except OSError:
        return None
    return int(fields[11]) + int(fields[12])


def rss_kb(pid):
    """The resident memory of a process in KiB, from the kernel's own account."""
    try:
        with open("/proc/%d/status" % pid) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    except (OSError, StopIteration):
        return None


def sanitized(program):
    """Whether PROGRAM was built with AddressSanitizer. Its allocator keeps
    freed memory in quarantine, so such a build's resident memory grows
    however well the program frees, and says nothing of leaks: there
    LeakSanitizer checks the freeing instead."""
    libraries = subprocess.run(["ldd", program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return "libasan" in libraries.stdout


def end_process(process, seconds=2.5):
    """Stops a child: politely first, then for sure."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
