"""The program writes no file and uses no network. It runs under strace inside
a D-Bus session as on a desktop, where it joins the session bus, while it
opens, runs the ball, changes the colour and the speed and is closed; the
trace must show no file opened for writing, created, truncated, renamed,
removed or made outside the paths that belong to the platform, and no
AF_INET or AF_INET6 socket. Unix sockets, to the X display and the buses,
are expected. Once as on a plain desktop, once with a screen reader about,
when the toolkit also joins the accessibility bus and registers the window,
and once with no session bus and no runtime directory at all. No process
that the program starts may outlive it."""

import os
import pwd
import re
import shutil
import subprocess
import sys

from harness.layout import START_BOX, Layout
from harness.runner import run

HERE = os.path.dirname(os.path.abspath(__file__))
TRACED = ",".join([
    "open", "openat", "openat2", "creat", "socket", "connect", "rename", "renameat", "renameat2", "unlink",
    "unlinkat", "mkdir", "mkdirat", "truncate", "ftruncate", "clone", "clone3", "fork", "vfork"])


def red_in_field(shot):
    """The pure red pixels in the field, of which a red ball, whole or cut off
    by the edge, shows a hundred and more, and nothing else shows any."""
    colours = shot.crop(Layout.PANEL.box()).getcolors(Layout.PANEL.w * Layout.PANEL.h)
    return sum(n for n, rgb in colours if rgb == (255, 0, 0))


def main(t):
    strace = shutil.which("strace") or t.fail("this check needs strace, which is not installed")
    # Started over ssh -X, on a bare X session or in a container with a
    # forwarded display there is no session bus and no runtime directory:
    # then the program must not start one (libdbus would, through
    # dbus-launch) nor connect to any bus, and it gets a home of its own that
    # must stay empty.
    bare_home = os.path.join(t.tmp, "bare-home")
    os.makedirs(bare_home, mode=0o700)
    bare = ["-E", "DBUS_SESSION_BUS_ADDRESS", "-E", "XDG_RUNTIME_DIR", "-E", "XDG_CONFIG_HOME",
            "-E", "XDG_CACHE_HOME", "-E", "XDG_DATA_HOME", "-E", "HOME=" + bare_home]
    cases = [
        # where it runs | what the environment adds or takes away | the bus it joins
        ("desktop", [], "session"),
        ("desktop with a screen reader", ["-E", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"], "session"),
        ("bare X session with no bus and no runtime directory", bare, "none"),
    ]
    # The platform's own paths, which the toolkit and the libraries below it
    # may write on their own account, not the program's:
    # - the toolkit's runtime directory, XDG_RUNTIME_DIR, which it makes when
    #   it is missing (and otherwise tries to, and finds it there);
    # - fontconfig's cache in XDG_CACHE_HOME, which fontconfig writes when
    #   the system's font cache is older than the fonts.
    platform_paths = [os.environ["XDG_RUNTIME_DIR"], os.path.join(os.environ["XDG_CACHE_HOME"], "fontconfig")]
    # With no runtime directory named, the toolkit makes one of its own while
    # it starts (and says so on stderr), to look for a sandbox's marker file
    # in it; fontconfig's cache then lies in the bare home.
    bare_platform_paths = [os.path.join(os.environ.get("TMPDIR") or "/tmp", "runtime-" + pwd.getpwuid(os.getuid()).pw_name),
                           os.path.join(bare_home, ".cache", "fontconfig")]
    # LeakSanitizer cannot work under a tracer and would end a sanitized
    # build with an error at exit; leaks are checked by every other test, so
    # here the sanitized program skips that check.
    asan = t.desktop_env.get("ASAN_OPTIONS")
    traced_env = t.environment(ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")

    for where, env, bus in cases:
        log = os.path.join(t.tmp, "trace%d.log" % (t.runs + 1))
        # strace -D keeps the program as the process it starts, and the
        # tracer a detached grandchild, so the program's window is found by
        # its process id and its exit code read as with no tracer. -y names
        # the file behind each descriptor, for ftruncate and for paths
        # relative to one.
        app = t.start_app("-D", "-f", "-y", "-e", "trace=" + TRACED, *env, "-o", log, t.program, program=strace,
                          env=traced_env)

        t.click(*Layout.START.centre)
        if not t.wait_for(5, t.ball_moved_from, START_BOX):
            t.fail("%s: the ball did not move within 5 s of Start" % where)
        before = t.label_digest_now()
        t.click(*Layout.RIGHT_ARROW)  # speed 11
        if not t.wait_for(5, t.label_changed_from, before):
            t.fail("%s: the speed's label did not change" % where)
        t.click(*Layout.item(0).centre)
        t.click(*Layout.STOP.centre)
        still = t.wait_for(5, t.standing_still)
        if not still:
            t.fail("%s: the ball still moves after Stop" % where)
        red = red_in_field(still.shot)
        if red < 100:
            t.fail("%s: the ball did not turn red (only %d red pixels in the field)" % (where, red))
        t.click(*Layout.CLOSE.centre)
        rc = t.wait_exit(10)
        if rc is None:
            t.fail("%s: the program still runs 10 s after Close" % where)
        if rc != 0:
            t.fail("%s: the program ended with exit code %d, not 0" % (where, rc))

        # The tracer writes the program's end last, a moment after it.
        def trace_done():
            with open(log, errors="replace") as f:
                return any(re.match(r"%d +\+\+\+ " % app.pid, line) for line in f)
        if not t.wait_for(10, trace_done):
            t.fail("%s: the trace did not end within 10 s of the program" % where)

        t.log(where + ":")
        if bus == "none":
            arguments = ["none", *bare_platform_paths]
        else:
            arguments = [os.environ["DBUS_SESSION_BUS_ADDRESS"], *platform_paths]
        report = subprocess.run([sys.executable, os.path.join(HERE, "trace_check.py"), log, *arguments],
                                stdout=subprocess.PIPE, text=True)
        for line in report.stdout.splitlines():
            print("    " + line)
        if report.returncode != 0:
            t.fail("%s: see the trace's account above" % where)
        if bus == "none":
            left = []
            for folder, dirs, files in os.walk(bare_home):
                for entry in dirs + files:
                    path = os.path.join(folder, entry)
                    cache = os.path.join(bare_home, ".cache")
                    if path != cache and not path.startswith(os.path.join(cache, "fontconfig")):
                        left.append(path)
            if left:
                t.fail("%s: the program left files in its home: %s" % (where, " ".join(left)))


run(main)
