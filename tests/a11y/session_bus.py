"""Where the program looks for the session bus, with no bus address in the
environment. libdbus, below the toolkit's bus module and its accessibility
bridge, then takes $XDG_RUNTIME_DIR/bus when it is a socket of the user's
own, not a link to one, and otherwise starts a bus of its own through
dbus-launch, which outlives the program and leaves its address under
~/.dbus. The program must find the bus where libdbus does, and take nothing
that libdbus would not take.

- A session whose bus is only at $XDG_RUNTIME_DIR/bus (a systemd user bus,
  with no address in the environment): a screen reader reads the window
  there (screen_reader.py).
- A `bus` there that libdbus does not take: a file, a folder, a pipe, a link
  to the user's live bus, and another user's live bus: as root, a socket
  given to nobody, and the program run as nobody beside root's bus (as
  `sudo -E` would leave the invoking user's); as a normal user, another
  user's socket found on the machine, laid over $XDG_RUNTIME_DIR/bus in a
  user namespace of the test's own. Each time the program opens, is closed
  with Alt+C and ends with 0, says nothing, connects to nothing at that
  path, starts no program (strace shows no execve but its own), and leaves
  no ~/.dbus.

    session_bus.py PROGRAM [KIND...]   only those kinds, where named
"""

import glob
import os
import re
import shutil
import stat
import subprocess
import sys

from harness.program import end_process
from harness.runner import run

HERE = os.path.dirname(os.path.abspath(__file__))

NOBODY = 65534
KINDS = ["file", "folder", "pipe", "link", "foreign"]
# Runs PROGRAM (argv[3]) with another user's socket (argv[1]) laid over a
# file of the test's (argv[2]), in the user and mount namespace that unshare
# made for it; the same process goes on as the program, so that strace sees
# no other program started.
OVERLAY = """
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
MS_BIND = 4096
if libc.mount(sys.argv[1].encode(), sys.argv[2].encode(), None, MS_BIND, None) != 0:
    sys.exit("cannot lay %s over %s: %s" % (sys.argv[1], sys.argv[2], os.strerror(ctypes.get_errno())))
os.execv(sys.argv[3], sys.argv[3:])
"""


# The user bus's configuration: it starts the accessibility bus, which the
# test provides, and none of the services the machine's own files list.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%s</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
A11Y_SERVICE = "[D-BUS Service]\nName=org.a11y.Bus\nExec=/usr/libexec/at-spi-bus-launcher\n"


class Bus:
    """A D-Bus session listening at PATH, run as the test's user."""

    def __init__(self, t, path):
        self.address_file = path + ".address"
        services = os.path.join(t.tmp, "user-bus-services")
        os.makedirs(services, exist_ok=True)
        with open(os.path.join(services, "org.a11y.Bus.service"), "w") as f:
            f.write(A11Y_SERVICE)
        config = os.path.join(t.tmp, "user-bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % (path, services))
        out = os.open(self.address_file, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            self.process = subprocess.Popen(
                ["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=%d" % out],
                pass_fds=[out], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(out)
        t.buses.append(self)
        if not t.wait_for(10, lambda: os.path.getsize(self.address_file) > 0):
            t.fail("no D-Bus session at %s within 10 s" % path)


def foreign_socket():
    """A live socket of another user on this machine, for a normal user's
    run; None where there is none."""
    me = os.getuid()
    for pattern in ("/run/dbus/*", "/run/*/*.sock*", "/run/*", "/tmp/.X11-unix/*", "/var/run/*/*"):
        for path in sorted(glob.glob(pattern)):
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISSOCK(info.st_mode) and info.st_uid != me:
                return path
    return None


def user_bus_case(t, program):
    runtime = os.path.join(t.tmp, "runtime-user")
    os.makedirs(runtime, mode=0o700)
    bus = os.path.join(runtime, "bus")
    Bus(t, bus)
    # The accessibility bus on it, started through the session as on a
    # desktop; only the helpers that start it are told the address.
    helpers = dict(t.desktop_env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + bus, XDG_RUNTIME_DIR=runtime)
    names = [n for n in ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                         "DISPLAY", "XAUTHORITY") if n in helpers]
    for command in (["dbus-update-activation-environment", *names],
                    ["dbus-send", "--session", "--print-reply", "--reply-timeout=20000", "--dest=org.a11y.Bus",
                     "/org/a11y/bus", "org.a11y.Bus.GetAddress"]):
        done = subprocess.run(command, env=helpers, capture_output=True, text=True)
        if done.returncode != 0:
            t.fail("the accessibility bus did not start on the user bus: %s" % done.stderr.strip())
    # The bus starts what the test provides and nothing of the machine's.
    done = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--reply-timeout=20000",
                           "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus.ListActivatableNames"], env=helpers, capture_output=True, text=True)
    strangers = sorted(set(done.stdout.split()) - {"array", "[", "]", "org.freedesktop.DBus", "org.a11y.Bus"})
    if done.returncode != 0 or strangers:
        t.fail("the user bus would start services the test does not provide: %s%s"
               % (", ".join(strangers), done.stderr.strip()))
    env = dict(t.desktop_env, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    done = subprocess.run([sys.executable, os.path.join(HERE, "screen_reader.py"), program], env=env,
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        t.fail("the screen reader could not read the window on the user bus:\n%s%s" % (done.stdout, done.stderr))
    print(done.stdout, end="")
    t.log("a user bus at $XDG_RUNTIME_DIR/bus, no address in the environment: the screen reader reads the window")
    return bus


def not_taken_case(t, program, kind, what, user_bus, runtime, home, make, prefix=(), owner=None, base=None):
    """One `bus` that libdbus would not take: MAKE lays it at runtime/bus.
    The program starts on BASE, the desktop's environment unless given."""
    for folder in (runtime, home):
        os.makedirs(folder, mode=0o700)
        if owner is not None:
            os.chown(folder, owner, owner)
    bus = os.path.join(runtime, "bus")
    make(bus)
    trace = os.path.join(t.tmp, "trace-%s.log" % kind)
    env = dict(t.desktop_env if base is None else base, XDG_RUNTIME_DIR=runtime, HOME=home, QT_QPA_PLATFORM="xcb")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    # LeakSanitizer cannot work under a tracer and would end a sanitized
    # build at exit; the rest of the suite checks the freeing.
    env["ASAN_OPTIONS"] = (env["ASAN_OPTIONS"] + ":" if env.get("ASAN_OPTIONS") else "") + "detect_leaks=0"
    # strace -D keeps the program as the process started here, so that its
    # window is found by its id and its exit code comes back.
    t.start_app("-D", "-f", "-q", "-e", "trace=execve,connect", "-e", "signal=none", "-o", trace,
                *prefix, program, program=shutil.which("strace"), env=env)
    t.key("alt+c")
    rc = t.wait_exit(10)
    if rc is None:
        t.fail("%s: the program still runs 10 s after Alt+C" % what)
    if rc != 0:
        t.fail("%s: the program ended with exit code %d" % (what, rc))
    if not t.wait_for(10, lambda: re.search(r"^%d +\+\+\+ exited" % t.app.pid, open(trace).read(), re.M)):
        with open(trace, errors="replace") as f:
            tail = f.read().splitlines()[-5:]
        t.fail("%s: the trace did not end within 10 s of the program; it ends:\n%s" % (what, "\n".join(tail)))
    with open(trace, errors="replace") as f:
        lines = f.read().splitlines()
    execs = [line for line in lines if " execve(" in line and "= 0" in line]
    first_pid = execs[0].split()[0] if execs else None
    started = [line for line in execs if line.split()[0] != first_pid]
    if started:
        t.fail("%s: the program started other programs:\n%s" % (what, "\n".join(started)))
    targets = {bus, user_bus}
    touched = [line for line in lines if " connect(" in line and any('"%s"' % p in line for p in targets)]
    if touched:
        t.fail("%s: the program connected to what lies at $XDG_RUNTIME_DIR/bus:\n%s" % (what, "\n".join(touched)))
    with open(t.app.log, errors="replace") as f:
        said = [line for line in f.read().splitlines() if line.strip()]
    if said:
        t.fail("%s: the program said:\n%s" % (what, "\n".join(said)))
    if os.path.exists(os.path.join(home, ".dbus")):
        t.fail("%s: a bus's address was left in ~/.dbus" % what)
    t.log("%s at $XDG_RUNTIME_DIR/bus: took nothing, started nothing, said nothing, closed with 0" % what)


def main(t):
    program = os.path.abspath(t.program)
    only = sys.argv[2:] or KINDS
    t.buses = []
    try:
        user_bus = user_bus_case(t, program)

        def case(kind, what, make, **extra):
            if kind in only:
                not_taken_case(t, program, kind, what, user_bus, os.path.join(t.tmp, "runtime-" + kind),
                               os.path.join(t.tmp, "home-" + kind), make, **extra)

        case("file", "a plain file", lambda p: open(p, "w").write("not a bus\n"))
        case("folder", "a folder", os.mkdir)
        case("pipe", "a named pipe", os.mkfifo)
        case("link", "a link to the user's live bus", lambda p: os.symlink(user_bus, p))
        if "foreign" not in only:
            return
        if os.geteuid() == 0:
            def given_away(path):
                Bus(t, path)
                os.chown(path, NOBODY, NOBODY)
            case("foreign", "another user's live bus", given_away)
            # The program as a normal user, beside root's live bus in a
            # runtime folder of its own, as `sudo -E` would hand it on. It
            # needs to reach the display and its program as that user.
            os.chmod(t.tmp, 0o755)
            cookie = os.path.join(t.tmp, "nobody.auth")
            shutil.copy(os.environ["XAUTHORITY"], cookie)
            os.chown(cookie, NOBODY, NOBODY)
            not_taken_case(t, program, "foreign-user", "root's live bus, the program run as nobody", user_bus,
                           os.path.join(t.tmp, "runtime-nobody"), os.path.join(t.tmp, "home-nobody"),
                           lambda p: Bus(t, p),
                           prefix=("setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"),
                           owner=NOBODY, base=t.environment(XAUTHORITY=cookie))
        else:
            socket = foreign_socket()
            if socket is None:
                t.fail("as a normal user, another user's live bus needs another user's socket on this machine, "
                       "and there is none (no system bus, no other user's X server)")
            case("foreign", "another user's live socket (%s)" % socket,
                 lambda p: open(p, "w").close(),
                 prefix=("unshare", "--user", "--map-root-user", "--mount", sys.executable, "-c", OVERLAY, socket,
                         os.path.join(t.tmp, "runtime-foreign", "bus")))
    finally:
        for bus in t.buses:
            end_process(bus.process)


run(main)
