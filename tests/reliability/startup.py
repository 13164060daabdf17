"""The start on broken or hostile desktops, one fresh start for each row of
the table: a Wayland server that never answers, sends junk, sends registry
events without end or closes at once; a silent wayland-0 in a Wayland
session that names no WAYLAND_DISPLAY; a session bus socket nobody answers
on, a bus that stops answering after its OK or before its answer to Hello, a
nonce-tcp: address to a port nobody answers on, a bus that lets no one in,
and a real bus that is slow at every answer; the same of the accessibility
bus that AT_SPI_BUS_ADDRESS names (silent, no answer to Hello, letting no
one in, and slow but honest; silent also under GNOME beside a real session
bus, where GTK's bridge would take it too); a real session bus whose
accessibility service (the launcher of that bus) never answers, and one
whose service says a screen reader is on and hands out the address of a
bus that never answers; no session
bus at all, under
GNOME (also with an accessibility bus that never answers named on the X
screen, which GTK's bridge would wait on), under KDE and with no desktop
named;
a WAYLAND_DISPLAY that names no socket, a file, or is far too long for one;
KDE's settings file (the user's, the system's, or KDE 4's: in ~/.kde4, KDEHOME or KDEDIRS), qt6ct's settings, or the
colour file that they name, a pipe that nobody writes; and, as a last resort, a toolkit that cannot open the display it was told.

Each row starts the program with a home and a runtime folder of its own and
the desktop's Xvfb at DISPLAY (unless the row takes it away). Its window
must be on the screen within 5 s of the start: the 4 s the program gives a
server that never answers and a second for the start itself (on a machine
more than half busy, that second grows with the load, but the limit stays
below libdbus's 25 s; for the slow bus, what its answers add), and Alt+C
must close it with exit code 0; or, where the row leaves nothing to show a
window on, the program must end within 5 s with the row's exit code. A slow
bus must have been used by the program, not only asked.
Either way nothing the program started may still run (this test adopts
every orphan, so a daemon that detached itself is found too), nothing may
be written in its home or its runtime folder, and its error output must be
exactly the row's lines: none twice, none beginning with ": ", none over 200
characters.

The table is a pytest one: ctest runs each row as a test of its own,
reliability.startup.ID, ID being the row's name in lower case with dashes
(`pytest -k ID startup.py` by hand), each on a desktop of its own."""

import ctypes
import glob
import os
import re
import signal
import subprocess
import time

import sys

import pytest
from Xlib import Xatom
from Xlib import display as xdisplay
from hostile_servers import DelayingProxy, HostileServer

HERE = os.path.dirname(os.path.abspath(__file__))

NO_COMPOSITOR = "bouncing-ball: no Wayland compositor answered at WAYLAND_DISPLAY; the window opens on X11"
NO_DISPLAY = ("bouncing-ball: no Wayland compositor answered at WAYLAND_DISPLAY and no X display is set: "
              "cannot open a display to show the window on")
# Where WAYLAND_DISPLAY is unset, the toolkit of a Wayland session connects
# to wayland-0, and the lines say so.
NO_COMPOSITOR_AT_WAYLAND_0 = ("bouncing-ball: no Wayland compositor answered at wayland-0 (WAYLAND_DISPLAY is not "
                              "set); the window opens on X11")
NO_DISPLAY_AT_WAYLAND_0 = ("bouncing-ball: no Wayland compositor answered at wayland-0 (WAYLAND_DISPLAY is not set) "
                           "and no X display is set: cannot open a display to show the window on")
SILENT_BUS = ("bouncing-ball: the session bus did not answer in time; going on without it "
              "(no desktop portal, no screen reader)")
REFUSED_BUS = ("bouncing-ball: the session bus refused the login (it accepted no way of authenticating); "
               "going on without it (no desktop portal, no screen reader)")
SILENT_A11Y_BUS = ("bouncing-ball: the accessibility bus (AT_SPI_BUS_ADDRESS) did not answer in time; going on "
                   "without it (no screen reader)")
REFUSED_A11Y_BUS = ("bouncing-ball: the accessibility bus (AT_SPI_BUS_ADDRESS) refused the login (it accepted no way "
                    "of authenticating); going on without it (no screen reader)")
SILENT_A11Y_SERVICE = ("bouncing-ball: the accessibility service on the session bus (org.a11y.Bus) did not answer in "
                       "time; going on without it (no screen reader)")
SILENT_HANDED_A11Y_BUS = ("bouncing-ball: the accessibility bus that org.a11y.Bus names did not answer in time; "
                          "going on without it (no screen reader)")
TOOLKIT_FAILED = "bouncing-ball: cannot open a display to show the window on"
KDE_SETTINGS_SKIPPED = ("bouncing-ball: a KDE settings file (kdeglobals) is not a regular file; "
                        "the window opens without the desktop's KDE settings")
QT6CT_SETTINGS_SKIPPED = ("bouncing-ball: a qt6ct settings file is not a regular file; "
                          "the window opens without qt6ct's settings")
# What the toolkit itself says when the platform it was told cannot connect:
# its own line, then what its plugin loader adds (one line on Qt 6.4, two on
# Qt 6.8).
TOOLKIT_NO_XCB = re.compile(r"qt\.qpa\.xcb: could not connect to display")


class Lines:
    """In a row's error output: any number of lines matching PATTERN."""

    def __init__(self, pattern):
        self.pattern = re.compile(pattern)


# What the toolkit's bridge of Qt 6.8 says, and 6.4's does not, on an
# accessibility bus that is a bare bus, with no registry of the screen
# reader's on it, as the slow row's is: the toolkit's own line, which the
# program has nothing to add to.
NO_REGISTRY = Lines(r"^qt\.accessibility\.atspi: Error in contacting registry: "
                    r"\"org\.freedesktop\.DBus\.Error\.ServiceUnknown\"")


def lines_match(expected, lines):
    """Whether LINES are EXPECTED's, each a text, a pattern or Lines."""
    if not expected:
        return not lines
    first, rest = expected[0], expected[1:]
    if isinstance(first, Lines):
        return lines_match(rest, lines) or (bool(lines) and bool(first.pattern.search(lines[0]))
                                            and lines_match(expected, lines[1:]))
    if not lines:
        return False
    matched = first.search(lines[0]) if hasattr(first, "search") else first == lines[0]
    return bool(matched) and lines_match(rest, lines[1:])

# Plasma names its version; the toolkit's KDE theme serves only a session
# that does.
KDE = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"}
# A KDE 4 session, whose kdeglobals the toolkit still reads, under KDE 4's
# own folders (~/.kde4/share/config) rather than the XDG ones.
KDE4 = dict(KDE, KDE_SESSION_VERSION="4")
WAYLAND_SESSION = {"XDG_SESSION_TYPE": "wayland", "WAYLAND_DISPLAY": "wayland-hostile"}

# name | environment added ({runtime} is the row's runtime folder; None
# removes) | the server and where it listens (or a pipe made where
# ("fifo", PATH) says) | exit code (0: a window) |
# the error output, line by line (text, or a pattern)
ROWS = [
    ("a silent Wayland server", WAYLAND_SESSION, ("silent", "wayland-hostile"), 0, [NO_COMPOSITOR]),
    ("a Wayland server sending junk", WAYLAND_SESSION, ("junk", "wayland-hostile"), 0, [NO_COMPOSITOR]),
    ("a Wayland server with endless registry events", WAYLAND_SESSION, ("endless", "wayland-hostile"), 0,
     [NO_COMPOSITOR]),
    ("a Wayland server that closes at once", WAYLAND_SESSION, ("closing", "wayland-hostile"), 0,
     [NO_COMPOSITOR]),
    ("a silent Wayland server and no X server", dict(WAYLAND_SESSION, DISPLAY=None),
     ("silent", "wayland-hostile"), 1, [NO_DISPLAY]),
    ("XDG_SESSION_TYPE=wayland, no WAYLAND_DISPLAY, a silent wayland-0", {"XDG_SESSION_TYPE": "wayland"},
     ("silent", "wayland-0"), 0, [NO_COMPOSITOR_AT_WAYLAND_0]),
    ("XDG_SESSION_TYPE=wayland, no WAYLAND_DISPLAY, a silent wayland-0 and no X server",
     {"XDG_SESSION_TYPE": "wayland", "DISPLAY": None}, ("silent", "wayland-0"), 1, [NO_DISPLAY_AT_WAYLAND_0]),
    ("a silent bus socket at $XDG_RUNTIME_DIR/bus", {}, ("silent", "bus"), 0, [SILENT_BUS]),
    ("a silent bus at DBUS_SESSION_BUS_ADDRESS", {"DBUS_SESSION_BUS_ADDRESS": "unix:path={runtime}/silent-bus"},
     ("silent", "silent-bus"), 0, [SILENT_BUS]),
    ("a bus that says OK and then nothing", {}, ("ok-then-silent", "bus"), 0, [SILENT_BUS]),
    ("a bus that never answers Hello", {}, ("no-hello", "bus"), 0, [SILENT_BUS]),
    ("nonce-tcp to a silent port", {"DBUS_SESSION_BUS_ADDRESS": "{nonce}"}, ("silent", "tcp"), 0, [SILENT_BUS]),
    ("a bus that lets no one in", {}, ("rejecting", "bus"), 0, [REFUSED_BUS]),
    ("a slow but honest bus (1 s an answer)", {}, ("slow", "bus"), 0, []),
    ("a silent accessibility bus at AT_SPI_BUS_ADDRESS", {"AT_SPI_BUS_ADDRESS": "unix:path={runtime}/at-spi-bus"},
     ("silent", "at-spi-bus"), 0, [SILENT_A11Y_BUS]),
    ("an accessibility bus at AT_SPI_BUS_ADDRESS that never answers Hello",
     {"AT_SPI_BUS_ADDRESS": "unix:path={runtime}/at-spi-bus"}, ("no-hello", "at-spi-bus"), 0, [SILENT_A11Y_BUS]),
    ("an accessibility bus at AT_SPI_BUS_ADDRESS that lets no one in",
     {"AT_SPI_BUS_ADDRESS": "unix:path={runtime}/at-spi-bus"}, ("rejecting", "at-spi-bus"), 0, [REFUSED_A11Y_BUS]),
    # GTK's bridge, below the GTK platform theme, takes the address too,
    # where a session bus keeps it in the game.
    ("a silent accessibility bus at AT_SPI_BUS_ADDRESS, under GNOME beside a real session bus",
     {"AT_SPI_BUS_ADDRESS": "unix:path={runtime}/at-spi-bus", "XDG_CURRENT_DESKTOP": "GNOME"},
     ("silent", "at-spi-bus", "beside a real session bus"), 0, [SILENT_A11Y_BUS]),
    ("a real bus whose accessibility service never answers", {}, ("hung accessibility service", "bus"), 0,
     [SILENT_A11Y_SERVICE]),
    ("a real bus whose accessibility service says a screen reader is on and hands out a silent bus", {},
     ("screen reader on, a silent accessibility bus", "bus"), 0, [SILENT_HANDED_A11Y_BUS]),
    ("a slow but honest accessibility bus at AT_SPI_BUS_ADDRESS (1 s an answer)",
     {"AT_SPI_BUS_ADDRESS": "unix:path={runtime}/at-spi-bus"}, ("slow", "at-spi-bus"), 0, [NO_REGISTRY]),
    ("no bus under GNOME", {"XDG_CURRENT_DESKTOP": "GNOME"}, None, 0, []),
    ("no bus under KDE", KDE, None, 0, []),
    ("no bus under GNOME, a silent accessibility bus named on the X screen", {"XDG_CURRENT_DESKTOP": "GNOME"},
     ("silent", "a11y-bus"), 0, []),
    ("no bus and no desktop named", {}, None, 0, []),
    ("WAYLAND_DISPLAY naming no socket", dict(WAYLAND_SESSION, WAYLAND_DISPLAY="wayland-gone"), None, 0,
     [NO_COMPOSITOR]),
    ("WAYLAND_DISPLAY naming a plain file", dict(WAYLAND_SESSION, WAYLAND_DISPLAY="not-a-socket"), "file", 0,
     [NO_COMPOSITOR]),
    ("an overlong WAYLAND_DISPLAY", dict(WAYLAND_SESSION, WAYLAND_DISPLAY="w" * 5000), None, 0, [NO_COMPOSITOR]),
    ("kdeglobals a pipe nobody writes, under KDE", KDE,
     "kdeglobals-fifo", 0, [KDE_SETTINGS_SKIPPED]),
    ("the system's kdeglobals a pipe nobody writes, under KDE", dict(KDE, XDG_CONFIG_DIRS="{runtime}/xdg"),
     "system-kdeglobals-fifo", 0, [KDE_SETTINGS_SKIPPED]),
    ("~/.kde4's kdeglobals a pipe nobody writes, under KDE 4", KDE4,
     "kde4-kdeglobals-fifo", 0, [KDE_SETTINGS_SKIPPED]),
    ("KDEHOME's kdeglobals a pipe nobody writes, under KDE 4", dict(KDE4, KDEHOME="{runtime}/kdehome"),
     ("fifo", "{runtime}/kdehome/share/config/kdeglobals"), 0, [KDE_SETTINGS_SKIPPED]),
    ("the second of KDEDIRS' kdeglobals a pipe nobody writes, under KDE 4",
     dict(KDE4, KDEDIRS="{runtime}/kde-first:{runtime}/kde-second"),
     ("fifo", "{runtime}/kde-second/share/config/kdeglobals"), 0, [KDE_SETTINGS_SKIPPED]),
    ("qt6ct's colour file a pipe nobody writes", {"QT_QPA_PLATFORMTHEME": "qt6ct"},
     "qt6ct-fifo", 0, [QT6CT_SETTINGS_SKIPPED]),
    ("qt6ct's settings a pipe nobody writes", {"QT_QPA_PLATFORMTHEME": "qt6ct"},
     "qt6ct-settings-fifo", 0, [QT6CT_SETTINGS_SKIPPED]),
    ("the toolkit told a platform it cannot open", {"QT_QPA_PLATFORM": "xcb", "DISPLAY": None}, None, 1,
     [TOOLKIT_NO_XCB, Lines(r"^qt\.qpa\.plugin: "), TOOLKIT_FAILED]),
]

# A bus of the row's own for the slow bus: a real dbus-daemon that starts no
# service (the program's questions for the screen reader's bus and the
# portal are answered at once that there is none), behind a proxy that
# holds each of its answers back.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
SLOW_ANSWER = 1.0
# What the slow bus adds to a start: the three answers of the start's own
# login (authentication, file descriptor negotiation, Hello), three more of
# the toolkit's connection, and its questions for the screen reader's bus and
# the portal; eight answers were seen before the window, ten are allowed.
SLOW_START_EXTRA = 10 * SLOW_ANSWER


class RealBus:
    """A real bus in FOLDER, listening at PATH."""

    def __init__(self, folder, path):
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % path)
        self.log = os.path.join(folder, "bus.log")
        with open(self.log, "w") as log:
            self.daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log, text=True)
        if not self.daemon.stdout.readline().strip():
            raise RuntimeError("the row's bus did not start: %s" % open(self.log).read())

    def stop(self):
        self.daemon.terminate()
        self.daemon.wait()
        self.daemon.stdout.close()


class SlowBus(RealBus):
    """A real bus in FOLDER, reached at PATH through a proxy that holds each
    of its answers back for SLOW_ANSWER seconds."""

    def __init__(self, folder, path):
        real = os.path.join(folder, "real-bus")
        super().__init__(folder, real)
        self.proxy = DelayingProxy(path, real, SLOW_ANSWER)

    def stop(self):
        self.proxy.stop()
        super().stop()


class HungAccessibilityService(RealBus):
    """A real bus in FOLDER at PATH with the desktop's accessibility bus
    launcher on it, stopped once it owns its name: a service that the
    toolkit's bridge finds and asks, and that never answers."""

    def __init__(self, folder, path, env):
        super().__init__(folder, path)
        address = "unix:path=" + path
        launcher_env = dict(env, DBUS_SESSION_BUS_ADDRESS=address)
        launcher_env.pop("DISPLAY", None)
        with open(os.path.join(folder, "launcher.log"), "w") as log:
            self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher"], env=launcher_env,
                                             stdin=subprocess.DEVNULL, stdout=log, stderr=log)

        def owned():
            answer = subprocess.run(["dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                                     "/", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                                    capture_output=True, text=True)
            return "boolean true" in answer.stdout

        end = time.monotonic() + 20
        while not owned():
            if time.monotonic() > end or self.launcher.poll() is not None:
                self.stop()
                raise RuntimeError("the accessibility bus launcher did not take its name")
            time.sleep(0.05)
        os.kill(self.launcher.pid, signal.SIGSTOP)

    def stop(self):
        # The launcher's own bus goes with it, found by its parent.
        for pid, _ in children_of(self.launcher.pid):
            os.kill(pid, signal.SIGKILL)
        self.launcher.kill()
        self.launcher.wait()
        super().stop()


class ScreenReaderService(RealBus):
    """A real bus in FOLDER at PATH, on which a stand-in for the desktop's
    accessibility bus launcher says that a screen reader is on and hands out
    the address of a socket in FOLDER that accepts and never answers: the
    bus the toolkit's bridge would connect to while the window waits."""

    def __init__(self, folder, path):
        super().__init__(folder, path)
        self.silent = HostileServer("silent", os.path.join(folder, "handed-a11y-bus"))
        self.service = subprocess.Popen([sys.executable, os.path.join(HERE, "a11y_service.py"), "unix:path=" + path,
                                         self.silent.address], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        text=True)
        if not self.service.stdout.readline().strip():
            self.stop()
            raise RuntimeError("the stand-in accessibility service did not take its name")

    def stop(self):
        self.service.terminate()
        self.service.wait()
        self.service.stdout.close()
        self.silent.stop()
        super().stop()


# How long libdbus waits for an answer where its caller names no time, as
# the toolkit's and GTK's connections to a bus do.
LIBDBUS_ANSWER_WAIT = 25.0

PR_SET_CHILD_SUBREAPER = 36


def adopt_orphans():
    """Makes this test the parent of every process its children leave
    behind, so that a daemon which detached itself is still found."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def living_children():
    """The processes, not yet ended, whose parent is this test, with their
    command lines."""
    return children_of(os.getpid())


def children_of(parent):
    """The processes, not yet ended, whose parent is PARENT, with their
    command lines."""
    found = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rpartition(")")[2].split()
            with open(stat[:-4] + "cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if int(fields[1]) == parent and fields[0] != "Z":
            found.append((int(stat.split("/")[2]), command))
    return found


def end_all_left():
    """Ends whatever this test adopted, and what those leave behind in turn
    as they go (a bus launcher's own bus), until nothing is left."""
    for _ in range(50):
        left = living_children()
        if not left:
            break
        for pid, _ in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.1)
        reap()
    reap()


def reap():
    """Collects the ends of every adopted process that has ended."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def listing(*folders):
    """Every path under FOLDERS, except fontconfig's cache, which the font
    library keeps on its own account."""
    paths = set()
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            for entry in dirs + files:
                path = os.path.join(root, entry)
                if "/.cache/fontconfig" not in path and not path.endswith("/.cache"):
                    paths.add(path)
    return paths


def name_accessibility_bus(display_name, address):
    """Names ADDRESS as the accessibility bus on the X screen's root
    window, where the accessibility bridge of GTK looks for it when no
    session bus tells it one."""
    display = xdisplay.Display(display_name)
    try:
        display.screen().root.change_property(display.intern_atom("AT_SPI_BUS"), Xatom.STRING, 8,
                                              address.encode())
        display.sync()
    finally:
        display.close()


def check_output(t, name, log, expected):
    with open(log, errors="replace") as f:
        lines = [line.rstrip("\n") for line in f if line.strip()]
    problems = []
    for line in lines:
        if line.startswith(": "):
            problems.append("a line begins with ': '")
        if len(line) > 200:
            problems.append("a line of %d characters" % len(line))
    if len(set(lines)) != len(lines):
        problems.append("a line is printed twice")
    if not lines_match(expected, lines):
        problems.append("the lines are not the row's")
    if problems:
        shown = "\n".join("    " + line[:300] for line in lines) or "    (nothing)"
        t.fail("%s: %s; the error output was:\n%s" % (name, "; ".join(sorted(set(problems))), shown))


# What the program promises: every question its start asks the desktop is
# given up on 4 s after the start, by its own clock.
QUESTIONS_DEADLINE = 4.0
# What the start itself may take besides, on a machine with half its cores
# or more to spare; the slowest rows that wait on nothing take about 1.2 s
# beside the rest of the suite.
START_ITSELF = 1.0


def start_limit():
    """How long a row may take to show its window or end: the 4 s after
    which the program gives up on a server that never answers, and a second
    for the start itself. A busier machine (CI's loaded rerun keeps every
    core taken, and more) starts any window later, so there the start's own
    second grows with the load; the 4 s do not, as the program keeps them by
    its own clock whatever the load. A deadline that grew, or a wait for a
    timeout of many seconds, still fails on a loaded machine. The limit
    never grows to libdbus's own 25 s for an answer, which a bridge or
    platform theme left to wait on a bus would wait out before the window
    opened: at a load of 30 on 8 cores, rows took 4.4 to 7 s."""
    load = os.getloadavg()[0] / (os.cpu_count() or 1)
    return min(QUESTIONS_DEADLINE + START_ITSELF * max(1.0, 2.0 * load), LIBDBUS_ANSWER_WAIT - 5.0)


def one_row(t, index, row):
    name, added, server, code, expected = row
    folder = os.path.join(t.tmp, "row%d" % index)
    home, runtime = os.path.join(folder, "home"), os.path.join(folder, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    env = dict(t.desktop_env, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    for key in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"):
        env.pop(key, None)
    for key, value in added.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value.replace("{runtime}", runtime)
    hostile = None
    if server == "kdeglobals-fifo":
        os.makedirs(env["XDG_CONFIG_HOME"])
        os.mkfifo(os.path.join(env["XDG_CONFIG_HOME"], "kdeglobals"))
    elif server == "system-kdeglobals-fifo":
        os.makedirs(os.path.join(runtime, "xdg"))
        os.mkfifo(os.path.join(runtime, "xdg", "kdeglobals"))
    elif server == "kde4-kdeglobals-fifo":
        os.makedirs(os.path.join(home, ".kde4", "share", "config"))
        os.mkfifo(os.path.join(home, ".kde4", "share", "config", "kdeglobals"))
    elif server == "qt6ct-settings-fifo":
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "qt6ct"))
        os.mkfifo(os.path.join(env["XDG_CONFIG_HOME"], "qt6ct", "qt6ct.conf"))
    elif server == "qt6ct-fifo":
        folder = os.path.join(env["XDG_CONFIG_HOME"], "qt6ct")
        os.makedirs(folder)
        colours = os.path.join(folder, "colours.conf")
        os.mkfifo(colours)
        with open(os.path.join(folder, "qt6ct.conf"), "w") as f:
            f.write("[Appearance]\ncustom_palette=true\ncolor_scheme_path=%s\n" % colours)
    elif server == "file":
        with open(os.path.join(runtime, env["WAYLAND_DISPLAY"]), "w") as f:
            f.write("not a compositor\n")
    elif isinstance(server, tuple) and server[0] == "fifo":
        pipe = server[1].replace("{runtime}", runtime)
        os.makedirs(os.path.dirname(pipe))
        os.mkfifo(pipe)
    elif server == ("hung accessibility service", "bus"):
        hostile = HungAccessibilityService(folder, os.path.join(runtime, "bus"), env)
    elif server == ("screen reader on, a silent accessibility bus", "bus"):
        hostile = ScreenReaderService(folder, os.path.join(runtime, "bus"))
    elif isinstance(server, tuple) and server[0] == "slow":
        hostile = SlowBus(folder, os.path.join(runtime, server[1]))
    elif server is not None:
        hostile = HostileServer(server[0], server[1] if server[1] == "tcp" else os.path.join(runtime, server[1]))
    if server == ("silent", "a11y-bus"):
        name_accessibility_bus(env["DISPLAY"], hostile.address)
    # A row's server may stand beside a real session bus of the row's own.
    session_bus = None
    if isinstance(server, tuple) and server[2:] == ("beside a real session bus",):
        os.makedirs(os.path.join(folder, "session-bus"))
        session_bus = RealBus(os.path.join(folder, "session-bus"), os.path.join(runtime, "bus"))
    for key, value in env.items():
        if value == "{nonce}":
            env[key] = hostile.nonce_file(os.path.join(folder, "nonce"))
    before = listing(home, runtime)

    try:
        started = time.monotonic()
        app = t.launch([t.program], env)
        limit = start_limit() + (SLOW_START_EXTRA if isinstance(hostile, SlowBus) else 0)
        if not t.shown_or_ended(app, limit):
            t.fail("%s: neither a window nor an end within %.1f s of the start" % (name, limit))
        took = time.monotonic() - started
        if code == 0:
            if app.exited():
                t.fail("%s: the program ended with exit code %d instead of showing its window"
                       % (name, app.returncode))
            if not t.wait_for(10, t.active_and_focused, app.window):
                t.fail("%s: the window did not become active within 10 s" % name)
            t.key("alt+c")
        rc = t.wait_exit(10)
        if rc is None:
            t.fail("%s: the program still runs 10 s after %s" % (name, "Alt+C" if code == 0 else "its start"))
        if rc != code:
            t.fail("%s: exit code %d, not %d" % (name, rc, code))
    finally:
        hellos = hostile.proxy.hellos if isinstance(hostile, SlowBus) else None
        if hostile is not None:
            hostile.stop()
        if session_bus is not None:
            session_bus.stop()
    # The start's question to the bus says Hello once; the program's own
    # connection to it must say it again.
    if hellos is not None and hellos < 2:
        t.fail("%s: the program did not use the bus (%d Hello passed the proxy)" % (name, hellos))

    # A detached daemon may still be on its way to being adopted.
    time.sleep(0.2)
    left = living_children()
    end_all_left()
    if left:
        t.fail("%s: processes the program started outlived it: %s" % (name, "; ".join(c for _, c in left)))
    written = sorted(listing(home, runtime) - before)
    if written:
        t.fail("%s: the program wrote %s" % (name, " ".join(written)))
    check_output(t, name, app.log, expected)
    t.log("%s: %s within %d ms, exit code %d, the row's error output, nothing left or written%s"
          % (name, "window" if code == 0 else "end", took * 1000, rc,
             "" if hellos is None else ", %d Hello on the bus" % hellos))


def row_id(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


@pytest.mark.parametrize("index", range(len(ROWS)), ids=[row_id(row[0]) for row in ROWS])
def test_start(t, index):
    adopt_orphans()
    one_row(t, index, ROWS[index])
