"""The platform the program starts on beside a Wayland compositor:

- weston, which draws no window frames, with its XWayland: the window turns
  up as an X11 window on weston's X display, framed by the compositor;
- the same with QT_QPA_PLATFORM=wayland: the user's choice wins, and the
  window is a Wayland one;
- sway, which draws the frames, with the desktop's Xvfb at hand as well: the
  window stays on Wayland.

Each run logs the program's Wayland requests (WAYLAND_DEBUG): a window on
Wayland is an xdg_surface's get_toplevel there. sway refuses to run as root,
so it runs as nobody, in a runtime folder of that user's."""

import glob
import os
import pwd
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import App, end_process, run  # noqa: E402


def start_program(t, name, env):
    """Starts the program with ENV added and its Wayland requests logged."""
    t.runs += 1
    log = os.path.join(t.tmp, "%s.log" % name)
    with open(log, "wb") as out:
        process = subprocess.Popen([t.program], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                   env=dict(t.env, WAYLAND_DEBUG="client", **env))
    app = App(process, log, t.runs)
    t.apps.append(app)
    return app


def on_wayland(app):
    with open(app.log, errors="replace") as log:
        return "get_toplevel(" in log.read()


def x11_window_of(pid, display_name):
    """Whether a viewable window on DISPLAY_NAME carries _NET_WM_PID = PID."""
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)],
                           env=dict(os.environ, DISPLAY=display_name), capture_output=True, text=True)
    return bool(found.stdout.strip())


def compositor(t, name, command, env, user=None):
    log = open(os.path.join(t.tmp, name + ".log"), "wb")
    preexec = None
    if user is not None:
        def preexec():
            os.setgroups([])
            os.setgid(user.pw_gid)
            os.setuid(user.pw_uid)
    return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env,
                            preexec_fn=preexec)


def weston_cases(t):
    weston = compositor(t, "weston", ["weston", "--backend=headless-backend.so", "--socket=wayland-weston",
                                      "--idle-time=0", "--xwayland"], t.env)
    try:
        log_path = os.path.join(t.tmp, "weston.log")

        def x_display():
            with open(log_path, errors="replace") as log:
                found = re.search(r"xserver listening on display (:\d+)", log.read())
            return found and found.group(1)
        weston_x = t.wait_for(10, x_display)
        if not weston_x:
            t.fail("weston's XWayland did not start")
        session = {"WAYLAND_DISPLAY": "wayland-weston", "XDG_SESSION_TYPE": "wayland", "DISPLAY": weston_x}

        app = start_program(t, "weston", session)
        if not t.wait_for(20, x11_window_of, app.pid, weston_x):
            t.fail("under weston, which draws no frames, no X11 window of the program turned up on " + weston_x)
        if on_wayland(app):
            t.fail("under weston the program made a Wayland window as well")
        t.log("under weston the window is an X11 one on weston's display " + weston_x)
        end_process(app.process)

        app = start_program(t, "weston-forced", dict(session, QT_QPA_PLATFORM="wayland"))
        if not t.wait_for(20, on_wayland, app):
            t.fail("with QT_QPA_PLATFORM=wayland under weston the program made no Wayland window")
        if x11_window_of(app.pid, weston_x):
            t.fail("with QT_QPA_PLATFORM=wayland the program made an X11 window")
        t.log("with QT_QPA_PLATFORM=wayland the window is a Wayland one")
        end_process(app.process)
    finally:
        end_process(weston)


def sway_case(t):
    nobody = pwd.getpwnam("nobody")
    runtime = os.path.join(t.tmp, "sway-runtime")
    os.mkdir(runtime, 0o700)
    config = os.path.join(runtime, "config")
    with open(config, "w") as f:
        f.write("# Nothing: the headless output and sway's defaults.\n")
    if os.geteuid() == 0:
        os.chown(runtime, nobody.pw_uid, nobody.pw_gid)
        os.chown(config, nobody.pw_uid, nobody.pw_gid)
        os.chmod(t.tmp, 0o755)
    env = {"PATH": "/usr/bin:/bin", "HOME": runtime, "XDG_RUNTIME_DIR": runtime, "WLR_BACKENDS": "headless",
           "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
    sway = compositor(t, "sway", ["sway", "-c", config], env, nobody if os.geteuid() == 0 else None)
    try:
        sockets = t.wait_for(10, lambda: sorted(glob.glob(os.path.join(runtime, "wayland-[0-9]"))))
        if not sockets:
            t.fail("sway did not start")
        # The desktop's Xvfb is at hand too, so that the program could have
        # gone to X11.
        session = {"WAYLAND_DISPLAY": sockets[0], "XDG_SESSION_TYPE": "wayland", "DISPLAY": os.environ["DISPLAY"]}
        app = start_program(t, "sway-app", session)
        if not t.wait_for(20, on_wayland, app):
            t.fail("under sway, which draws the frames, the program made no Wayland window")
        if t.windows_of(app.pid):
            t.fail("under sway the program made an X11 window")
        t.log("under sway the window stays on Wayland, with %s at hand" % os.environ["DISPLAY"])
        end_process(app.process)
    finally:
        end_process(sway)


def main(t):
    weston_cases(t)
    sway_case(t)


run(main)
