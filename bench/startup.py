#!/usr/bin/python3
"""The start-up benchmark on real compositors and a real session bus, on a
machine loaded three times over its cores; run by bench/startup.sh (`make
bench-startup`) with the build folder and a scratch folder, on the virtual X
display of tests/desktop.sh, which stands for the X server that a Wayland
session keeps at hand. See bench/README.md for what it measures and how.

Every wait here is bounded, every process it starts is ended, on a failure
and on a signal from outside too. BENCH_STARTUP_STARTS (default 50) sets the
starts on each compositor, half on a fresh one and half on a settled one;
BENCH_STARTUP_PAIRS (default 10) the side-by-side starts beside the plain
toolkit program on each.
"""

import ctypes
import glob
import json
import os
import pwd
import select
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from first_answers import bus_login, wayland_round_trip  # noqa: E402

STARTS = max(2, int(os.environ.get("BENCH_STARTUP_STARTS", "50")))
PAIRS = max(1, int(os.environ.get("BENCH_STARTUP_PAIRS", "10")))
LOAD_PER_CORE = 3
# The bounds of the waits. Each is far above what a healthy desktop takes on
# this machine loaded three times over (seen: a compositor's socket within
# 3 s, a mapped window within 2 s, the accessibility bus within 1 s), so
# that reaching one means the thing waited for is not coming.
COMPOSITOR_SECONDS = 60
WINDOW_SECONDS = 60
BUS_SECONDS = 30
JOIN_SECONDS = 20
PROBE_SECONDS = 20
# A compositor has settled this long after it first answered a client.
SETTLE_SECONDS = 3.0
PORTAL = "org.freedesktop.portal.Desktop"
BUS_SAID = "session bus did not answer"
WAYLAND_SAID = "no Wayland compositor answered"

BUILD = TMP = None
TAG = "BENCH_STARTUP_TAG"
started = []  # every process started here and not yet ended, oldest first
SETUP_ERRORS = []  # the fresh logins that could not be made, and why
libc = ctypes.CDLL(None, use_errno=True)


def log(message):
    print(f"[bench-startup {time.strftime('%H:%M:%S')}] {message}", file=sys.stderr, flush=True)


class Ended(BaseException):
    """A signal from outside: not an Exception, so that nothing takes it
    for a failure of one start and goes on."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def ended_by_signal(signum, _frame):
    # The first signal ends the run; a second one (Ctrl-C reaches the whole
    # process group, and the launcher sends its own) must not cut the
    # ending of what was started short.
    for other in SIGNALS:
        signal.signal(other, signal.SIG_IGN)
    raise Ended(signum)


# ------------------------------------------------------------------ processes

def start(command, log_path, env, user=None, stdout=None):
    """Starts COMMAND with its output in LOG_PATH. It dies with this script
    even where this script is killed outright: the kernel sends it SIGKILL
    when its parent goes (set after the change of user, which clears it)."""
    def prepare():
        # The child takes the signals as a new program does, and only
        # then unblocks them: one that came in between would otherwise run
        # this script's own handler in the child.
        for number in SIGNALS:
            signal.signal(number, signal.SIG_DFL)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, SIGNALS)
        if user is not None:
            os.setgroups([])
            os.setgid(user.pw_gid)
            os.setuid(user.pw_uid)
        libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    # Blocked while the child is made, so that a signal from outside comes
    # to this script once the process is in the list of those to end.
    signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)
    try:
        with open(log_path, "ab") as out:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout or out, stderr=out, env=env,
                                       preexec_fn=prepare)
        started.append(process)
    finally:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, SIGNALS)
    return process


def end(*processes, seconds=2.5):
    """Ends PROCESSES together: politely first, then for sure."""
    alive = [p for p in processes if p is not None and p.poll() is None]
    for p in alive:
        try:
            p.terminate()
        except OSError:
            pass
    deadline = time.monotonic() + seconds
    for p in alive:
        try:
            p.wait(max(0.01, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    for p in processes:
        if p in started:
            started.remove(p)


def sweep(tag, folder):
    """Ends what the buses started for one login and left running (the
    portal, its backends, the accessibility bus): each carries the login's
    tag in its environment, inherited from the bus, and is found by it. Then
    lifts what they left mounted in the login's folder: the portal's
    document store is a FUSE file system in the runtime folder, which stays
    mounted, and unreadable, where its server was killed."""
    mine = ("%s=%s" % (TAG, tag)).encode()
    pids = []
    for path in glob.glob("/proc/[0-9]*/environ"):
        pid = int(path.split("/")[2])
        if pid == os.getpid():
            continue
        try:
            with open(path, "rb") as f:
                if mine in f.read().split(b"\0"):
                    pids.append(pid)
        except OSError:
            pass
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        if sig == signal.SIGTERM:
            wait_for(2.5, lambda: not any(os.path.exists("/proc/%d/environ" % pid) and not zombie(pid)
                                          for pid in pids))
    with open("/proc/mounts") as f:
        mounts = [line.split()[1].replace("\\040", " ") for line in f]
    for mount in sorted((m for m in mounts if m.startswith(folder + "/")), reverse=True):
        if subprocess.run(["fusermount3", "-u", "-z", mount], capture_output=True, timeout=30).returncode != 0:
            subprocess.run(["umount", "--lazy", mount], capture_output=True, timeout=30)


def zombie(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def wait_for(seconds, condition, step=0.02):
    """CONDITION's first true value within SECONDS, or None."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


# ------------------------------------------------------------------ one session

class Session:
    """One login: a session bus with the accessibility bus on it and the
    desktop portal that the bus starts on the first question, then a
    compositor, then the programs. COMPOSITOR is "sway" or "kwin"."""

    def __init__(self, compositor, name):
        self.compositor_name = compositor
        self.dir = os.path.join(TMP, name)
        self.tag = "%d-%s" % (os.getpid(), name)
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        os.chmod(self.dir, 0o755)
        self.compositor = self.bus = self.monitor = None
        self.bus_connection = self.a11y_connection = None
        if compositor == "sway":
            # sway refuses to run as root: it runs as nobody, in a runtime
            # folder of that user's, and makes wayland-1 there, the first
            # name libwayland picks in a fresh folder.
            self.sway_runtime = os.path.join(self.dir, "sway-runtime")
            os.makedirs(self.sway_runtime, mode=0o700)
            self.socket = os.path.join(self.sway_runtime, "wayland-1")
            desktop = "sway"
        elif compositor == "kwin":
            self.socket = os.path.join(self.runtime, "wayland-bench")
            desktop = "KDE"
        else:
            # "x11": the virtual X display with its window manager alone,
            # as an X11 session has it; for the side-by-side starts only.
            self.socket = None
            desktop = "openbox"
        self.env = {
            "PATH": "/usr/bin:/bin", "HOME": os.environ["HOME"], "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": os.environ["XDG_CONFIG_HOME"], "XDG_CACHE_HOME": os.environ["XDG_CACHE_HOME"],
            "XDG_DATA_HOME": os.environ["XDG_DATA_HOME"], "XDG_RUNTIME_DIR": self.runtime,
            "DISPLAY": os.environ["DISPLAY"], "XAUTHORITY": os.environ["XAUTHORITY"],
            "WAYLAND_DISPLAY": self.socket, "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": desktop,
            # As with a screen reader running: the toolkit joins the
            # accessibility bus at its start.
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            TAG: self.tag,
        }
        if self.socket is None:
            del self.env["WAYLAND_DISPLAY"]
            self.env["XDG_SESSION_TYPE"] = "x11"

    def path(self, name):
        return os.path.join(self.dir, name)

    # The bus comes first, as at a login: the compositor (KWin) and the
    # programs find it there.
    def start_bus(self):
        bus_socket = self.path("bus")
        self.bus = start(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus_socket,
                          "--print-address=1"], self.path("bus.log"), self.env, stdout=subprocess.PIPE)
        ready, _, _ = select.select([self.bus.stdout], [], [], BUS_SECONDS)
        address = self.bus.stdout.readline().decode().strip() if ready else ""
        if not address:
            raise RuntimeError("the session bus did not tell its address within %d s: %s"
                               % (BUS_SECONDS, self.text("bus.log")))
        self.bus_socket = bus_socket
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        # Every question to the portal's settings, with its sender.
        self.monitor = start(["dbus-monitor", "--address", address,
                              "type='method_call',interface='org.freedesktop.portal.Settings'"],
                             self.path("monitor.log"), self.env)
        self.bus_connection = dbus.bus.BusConnection(address)
        # Asking for the accessibility bus's address starts it.
        asked = subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=%d" % (BUS_SECONDS * 1000),
                                "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                               env=self.env, capture_output=True, text=True, timeout=BUS_SECONDS + 5)
        if asked.returncode != 0 or '"' not in asked.stdout:
            raise RuntimeError("the accessibility bus did not start: " + asked.stderr.strip())
        self.a11y_connection = dbus.bus.BusConnection(asked.stdout.split('"')[1])
        # A monitor gives up its name on the bus as it turns into one, and
        # prints that it did.
        if not wait_for(BUS_SECONDS, lambda: "member=NameLost" in self.text("monitor.log")):
            raise RuntimeError("dbus-monitor did not join the session bus: " + self.text("monitor.log"))

    def start_compositor(self):
        if self.compositor_name == "sway":
            nobody = pwd.getpwnam("nobody")
            config = os.path.join(self.sway_runtime, "config")
            with open(config, "w") as f:
                f.write("# Nothing: the headless output and sway's defaults.\n")
            if os.geteuid() == 0:
                for path in (self.sway_runtime, config):
                    os.chown(path, nobody.pw_uid, nobody.pw_gid)
            env = {"PATH": "/usr/bin:/bin", "HOME": self.sway_runtime, "XDG_RUNTIME_DIR": self.sway_runtime,
                   "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
                   TAG: self.tag}
            self.compositor = start(["sway", "-c", config], self.path("sway.log"), env,
                                    user=nobody if os.geteuid() == 0 else None)
        else:
            env = {name: value for name, value in self.env.items()
                   if name not in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON")}
            self.compositor = start([KWIN, "--virtual", "--xwayland", "--socket", os.path.basename(self.socket)],
                                    self.path("kwin.log"), env)

    def wait_for_socket(self):
        """Returns as soon as the compositor's socket is there, polled every
        millisecond, so that a program started then is started the moment
        it appears."""
        found = wait_for(COMPOSITOR_SECONDS, lambda: os.path.exists(self.socket) or self.compositor.poll() is not None,
                         step=0.001)
        if not found or self.compositor.poll() is not None:
            raise RuntimeError("%s made no socket %s within %d s (its folder holds %s): %s" % (
                self.compositor_name, self.socket, COMPOSITOR_SECONDS, os.listdir(os.path.dirname(self.socket)),
                self.text(self.compositor_name + ".log")[-2000:]))

    def names(self, connection=None):
        try:
            return [str(n) for n in (connection or self.bus_connection).list_names() if n.startswith(":")]
        except dbus.DBusException:
            return []

    @staticmethod
    def pid_of(name, connection):
        try:
            return int(connection.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "GetConnectionUnixProcessID", "s", (name,), timeout=BUS_SECONDS))
        except dbus.DBusException:
            return None

    def names_of(self, pid, connection):
        return [name for name in self.names(connection) if self.pid_of(name, connection) == pid]

    def portal_questions(self, senders):
        """How many Read questions to the portal came from SENDERS."""
        count = 0
        for line in self.text("monitor.log").splitlines():
            if line.startswith("method call") and "member=Read" in line:
                sender = line.split("sender=", 1)[1].split()[0] if "sender=" in line else ""
                count += sender in senders
        return count

    def text(self, name):
        try:
            with open(self.path(name), errors="replace") as f:
                return f.read()
        except OSError:
            return "(no log)"

    def close(self):
        for connection in (self.bus_connection, self.a11y_connection):
            if connection is not None:
                connection.close()
        end(self.compositor, self.monitor, self.bus)
        sweep(self.tag, self.dir)


# ------------------------------------------------------------------ one start

def run_program(session, executable, number, measure=True, extra_env=None):
    """Starts EXECUTABLE (a start probe build) in SESSION, with EXTRA_ENV
    added to its environment; waits for its first frame; asks the buses
    whether it joined them and asked the portal; ends it. With MEASURE, a
    client of its own asks the compositor and the bus at the same moment,
    for how long they take to answer anyone."""
    out = session.path("start-%s.json" % number)
    log_path = session.path("program-%s.log" % number)
    env = dict(session.env, BENCH_START_OUT=out, **(extra_env or {}))
    answers = {}

    def ask_compositor():
        answers["wayland"] = wayland_round_trip(session.socket, PROBE_SECONDS)

    def ask_bus():
        answers["bus"] = bus_login(session.bus_socket, PROBE_SECONDS)

    env["BENCH_T0_NS"] = str(time.monotonic_ns())
    program = start([os.path.join(BUILD, executable)], log_path, env)
    askers = [threading.Thread(target=ask, daemon=True) for ask in (ask_compositor, ask_bus)] if measure else []
    for asker in askers:
        asker.start()
    record = {"program": executable}
    try:
        if wait_for(WINDOW_SECONDS, lambda: os.path.exists(out) or program.poll() is not None, step=0.005) \
                and os.path.exists(out):
            with open(out) as f:
                record.update(json.load(f))
        record["mapped"] = "first_frame_ms" in record
        if record["mapped"] and measure:
            session_names = wait_for(JOIN_SECONDS, lambda: session.names_of(program.pid, session.bus_connection))
            record["on_session_bus"] = bool(session_names)
            record["on_a11y_bus"] = bool(
                wait_for(JOIN_SECONDS, lambda: session.names_of(program.pid, session.a11y_connection)))
            record["portal_asked"] = bool(session_names) and bool(
                wait_for(JOIN_SECONDS, lambda: session.portal_questions(session_names)))
    finally:
        for asker in askers:
            asker.join(PROBE_SECONDS + 5)
        end(program)
    record["exit_code"] = program.returncode
    with open(log_path, errors="replace") as f:
        record["lines"] = [line.rstrip("\n") for line in f if line.strip()]
    record["kept_bus"] = not any(BUS_SAID in line for line in record["lines"])
    record["wayland"] = record.get("platform") == "wayland"
    record["answers"] = answers
    return record


def describe(record):
    if not record["mapped"]:
        return "no window (exit code %s)" % record["exit_code"]
    return "%s in %.0f ms (toolkit up at %.0f ms)%s%s%s" % (
        record["platform"], record["first_frame_ms"], record["toolkit_ms"],
        "" if record.get("on_a11y_bus", True) else ", not on the accessibility bus",
        "" if record.get("portal_asked", True) else ", portal not asked",
        "".join("; said: " + line for line in record["lines"]))


# ------------------------------------------------------------------ series

def fresh_starts(compositor, count, results):
    """COUNT starts, each on a new login whose compositor has just made its
    socket."""
    for n in range(count):
        session = Session(compositor, "%s-fresh-%d" % (compositor, n))
        try:
            session.start_bus()
            session.start_compositor()
            session.wait_for_socket()
            record = run_program(session, "bench_start_probe", n)
        except RuntimeError as e:
            # A login that could not be made says nothing of the program:
            # it is told and counted apart, and the next one is tried.
            log("%s, fresh %d/%d: the login could not be made: %s" % (compositor, n + 1, count, e))
            SETUP_ERRORS.append("%s, fresh %d: %s" % (compositor, n + 1, e))
            continue
        finally:
            session.close()
        log("%s, fresh %d/%d: %s" % (compositor, n + 1, count, describe(record)))
        results.append(record)
        shutil.rmtree(session.dir, ignore_errors=True)


def settled(compositor, name):
    """A login whose compositor has answered a first client and then had
    SETTLE_SECONDS more."""
    session = Session(compositor, name)
    try:
        session.start_bus()
        if session.socket is None:
            return session
        session.start_compositor()
        session.wait_for_socket()
        first = wayland_round_trip(session.socket, COMPOSITOR_SECONDS)
        if first["ms"] is None:
            raise RuntimeError("%s did not answer a first client: %s" % (compositor, first["error"]))
        time.sleep(SETTLE_SECONDS)
    except BaseException:
        session.close()
        raise
    return session


def settled_starts(compositor, count, results):
    """COUNT starts on one login whose compositor has settled; the portal is
    started by the first one's question, as on a login just made."""
    session = settled(compositor, compositor + "-settled")
    try:
        for n in range(count):
            record = run_program(session, "bench_start_probe", n)
            log("%s, settled %d/%d: %s" % (compositor, n + 1, count, describe(record)))
            results.append(record)
    finally:
        session.close()


# The programs started in turn side by side: the program, the plain toolkit
# program, and the plain toolkit program with the program's controls at the
# program's places (a panel, eight radio buttons in a group, three buttons,
# a scroll bar and a label), the window that the program's own is to be
# held against.
SIDE_BY_SIDE = [("bench_start_probe", "bench_start_probe", {}),
                ("bench_baseline_start_probe", "bench_baseline_start_probe", {}),
                ("bench_baseline_controls", "bench_baseline_start_probe", {"BENCH_BASELINE_CONTROLS": "1"})]


def side_by_side(compositor, pairs, results):
    """The program and the plain toolkit programs started in turn on one
    settled compositor, each first in turn."""
    session = settled(compositor, compositor + "-pairs")
    try:
        # The portal is running, as on a login that has settled, so that
        # the first start does not wait for it to come up; and one start of
        # each, not counted, brings both programs into the file cache.
        asked = subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=%d" % (BUS_SECONDS * 1000),
                                "--dest=" + PORTAL, "/org/freedesktop/portal/desktop",
                                "org.freedesktop.portal.Settings.Read", "string:org.freedesktop.appearance",
                                "string:color-scheme"], env=session.env, capture_output=True, text=True,
                               timeout=BUS_SECONDS + 5)
        if asked.returncode != 0:
            raise RuntimeError("the portal did not answer: " + asked.stderr.strip())
        for label, executable, extra in SIDE_BY_SIDE:
            run_program(session, executable, "warm-" + label, measure=False, extra_env=extra)
        for n in range(pairs):
            shift = n % len(SIDE_BY_SIDE)
            for i, (label, executable, extra) in enumerate(SIDE_BY_SIDE[shift:] + SIDE_BY_SIDE[:shift]):
                record = run_program(session, executable, "%d-%d" % (n, i), measure=False, extra_env=extra)
                results.setdefault(label, []).append(record)
    finally:
        session.close()


# ------------------------------------------------------------------ figures

def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    return "%.1f / %.1f / %.1f (%d)" % (min(values), statistics.median(values), max(values), len(values))


def print_report(raw):
    print()
    print("Start-up on Wayland compositors: %d cores, busy loops: %d (%d a core) during the starts; "
          "load average %s at the start, %s at the end; %.0f s in all."
          % (raw["cores"], raw["busy_loops"], LOAD_PER_CORE, raw["load_start"], raw["load_end"], raw["seconds"]))
    print("| Compositor, start | starts | on Wayland | kept the bus | on the a11y bus | portal asked "
          "| mapped window min / median / max (ms) | toolkit up, median (ms) |")
    print("|---|---|---|---|---|---|---|---|")
    for compositor in ("sway", "kwin"):
        for kind in ("fresh", "settled"):
            records = raw["starts"][compositor][kind]
            mapped = [r for r in records if r["mapped"]]

            def count(field):
                return "%d / %d" % (sum(1 for r in records if r.get(field)), len(records))
            print("| %s, %s | %d | %s | %s | %s | %s | %s | %s |" % (
                compositor, "at its socket's appearance" if kind == "fresh" else "settled", len(records),
                count("wayland"), count("kept_bus"), count("on_a11y_bus"), count("portal_asked"),
                spread([r["first_frame_ms"] for r in mapped]),
                "%.1f" % statistics.median([r["toolkit_ms"] for r in mapped]) if mapped else "-"))
    print()
    print("Answers to a client of the benchmark's own, started beside each program (min / median / max, ms):")
    print("| Server | just started | settled |")
    print("|---|---|---|")
    for compositor in ("sway", "kwin"):
        row = []
        for kind in ("fresh", "settled"):
            row.append(spread([r["answers"].get("wayland", {}).get("ms") for r in raw["starts"][compositor][kind]]))
        print("| %s, first registry round trip | %s | %s |" % (compositor, *row))
    for compositor in ("sway", "kwin"):
        row = []
        for kind in ("fresh", "settled"):
            row.append(spread([r["answers"].get("bus", {}).get("ms") for r in raw["starts"][compositor][kind]]))
        print("| dbus-daemon beside %s, login (connect to Hello's reply) | %s | %s |" % (compositor, *row))
    unanswered = sum(1 for c in raw["starts"].values() for k in c.values() for r in k
                     for a in r["answers"].values() if a.get("ms") is None)
    print("Questions of the benchmark's own client left unanswered within %d s: %d" % (PROBE_SECONDS, unanswered))
    print()
    lines = {}
    for compositor, kinds in raw["starts"].items():
        for kind, records in kinds.items():
            for r in records:
                for line in r["lines"]:
                    lines.setdefault(line, []).append("%s %s" % (compositor, kind))
    print("Lines the program printed:" if lines else "The program printed nothing.")
    for line, where in sorted(lines.items(), key=lambda item: -len(item[1])):
        print("  %3d x %s  (%s)" % (len(where), line, ", ".join(
            "%s: %d" % (w, where.count(w)) for w in sorted(set(where)))))
    print()
    print("Side by side on a settled compositor, and on the virtual X display with its window manager alone, "
          "no busy loops, %d starts each (mapped window, ms):" % PAIRS)
    print("| Compositor | bouncing-ball min / median / max | plain toolkit program min / median / max | "
          "ratio of the medians | difference of the medians (ms) | plain, with the program's controls "
          "min / median / max | ratio of the medians | difference of the medians (ms) |")
    print("|---|---|---|---|---|---|---|---|")
    for compositor, pairs in raw["side_by_side"].items():
        def mapped(label):
            return [r["first_frame_ms"] for r in pairs.get(label, []) if r["mapped"]]

        def against(real, base):
            if not (real and base):
                return "-", "-"
            return ("%.2f" % (statistics.median(real) / statistics.median(base)),
                    "%.0f" % (statistics.median(real) - statistics.median(base)))
        real, base, controls = (mapped(label) for label, _, _ in SIDE_BY_SIDE)
        print("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
            compositor, spread(real), spread(base), *against(real, base), spread(controls),
            *against(real, controls)))
    for error in raw["setup_errors"]:
        print("Not counted, the login could not be made: " + error)
    print("Raw results: %s" % raw["results"])


# ------------------------------------------------------------------ main

KWIN = None


def main():
    global BUILD, TMP, KWIN
    BUILD, TMP = sys.argv[1], sys.argv[2]
    for number in SIGNALS:
        signal.signal(number, ended_by_signal)
    os.chmod(TMP, 0o755)
    # Debian gives kwin_wayland a file capability, which a container
    # without it in its bounding set refuses to execute; a copy has none.
    # The copy keeps the name, by which KWin's own platform plugin knows it.
    KWIN = os.path.join(TMP, "bin", "kwin_wayland")
    os.makedirs(os.path.dirname(KWIN))
    shutil.copy("/usr/bin/kwin_wayland", KWIN)
    # Where xdg-desktop-portal takes its choice of backends from a file
    # (since 1.18), the GTK one answers the settings.
    portals = os.path.join(os.environ["XDG_CONFIG_HOME"], "xdg-desktop-portal")
    os.makedirs(portals, exist_ok=True)
    with open(os.path.join(portals, "portals.conf"), "w") as f:
        f.write("[preferred]\ndefault=gtk\n")

    began = time.monotonic()
    raw = {"cores": os.cpu_count(), "load_start": "%.2f %.2f %.2f" % os.getloadavg(), "starts": {},
           "side_by_side": {}}
    half = STARTS // 2
    loops = []
    try:
        raw["busy_loops"] = LOAD_PER_CORE * os.cpu_count()
        log("%d busy loops, then %d starts on each of sway and KWin" % (raw["busy_loops"], 2 * half))
        loops = [start(["yes"], os.devnull, {"PATH": "/usr/bin:/bin"}, stdout=subprocess.DEVNULL)
                 for _ in range(raw["busy_loops"])]
        for compositor in ("sway", "kwin"):
            raw["starts"][compositor] = {"fresh": [], "settled": []}
            fresh_starts(compositor, half, raw["starts"][compositor]["fresh"])
            settled_starts(compositor, half, raw["starts"][compositor]["settled"])
        end(*loops)
        log("side by side with the plain toolkit program, without the busy loops")
        for compositor in ("sway", "kwin", "x11"):
            side_by_side(compositor, PAIRS, raw["side_by_side"].setdefault(compositor, {}))
    except Ended as e:
        log("ended by %s from outside; ending everything it started" % e)
        end(*started[::-1])
        sys.exit(128 + e.signum)
    finally:
        end(*started[::-1])
    raw["load_end"] = "%.2f %.2f %.2f" % os.getloadavg()
    raw["seconds"] = time.monotonic() - began
    raw["setup_errors"] = SETUP_ERRORS
    # Relative to the checkout where it lies inside it, so that a copy of the
    # report says nothing of the machine it ran on.
    results = os.path.abspath(os.path.join(BUILD, "bench-startup-results.json"))
    checkout = os.path.dirname(HERE)
    raw["results"] = os.path.relpath(results, checkout) if results.startswith(checkout + "/") else results
    with open(os.path.join(BUILD, "bench-startup-results.json"), "w") as f:
        json.dump(raw, f, indent=1)
    print_report(raw)


if __name__ == "__main__":
    main()
