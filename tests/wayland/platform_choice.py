"""The platform the program starts on beside a Wayland compositor:

- weston, which draws no window frames, with its XWayland and no desktop
  named: the window turns up as an X11 window on weston's X display, framed
  by the compositor, and closing that window ends the program with exit
  code 0; so too where the toolkit ships the decoration plugin that draws a
  frame like GNOME's (Qt 6.8's Adwaita one, under the plugin folder that the
  toolkit's qtpaths names), since that toolkit takes it only on GNOME;
- the same with the desktop named as Ubuntu names GNOME: the window stays
  on Wayland where that plugin is shipped, framed like GNOME's own, and is
  an X11 one where it is not;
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

from harness.program import end_process
from harness.runner import run


# What the toolkit reads to pick a window's frame on Wayland; each run names
# its own, so that nothing of the caller's desktop decides.
FRAME_VARIABLES = ("XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION",
                   "QT_WAYLAND_DECORATION", "QT_WAYLAND_DISABLE_WINDOWDECORATION")


def start_program(t, env):
    """Starts the program with ENV added and its Wayland requests logged."""
    changes = dict.fromkeys(FRAME_VARIABLES)
    changes.update(WAYLAND_DEBUG="client", **env)
    return t.launch([t.program], t.environment(**changes))


def on_wayland(app):
    with open(app.log, errors="replace") as log:
        return "get_toplevel(" in log.read()


def only_on_wayland(t, app, x_display, when):
    """Fails unless APP makes a Wayland window and none on X_DISPLAY; then
    ends it. WHEN begins the reason."""
    if not t.wait_for(20, on_wayland, app):
        t.fail("%s the program made no Wayland window" % when)
    if x11_window_of(app.pid, x_display):
        t.fail("%s the program made an X11 window" % when)
    end_process(app.process)


def only_on_x11(t, app, x_display, when):
    """Fails unless APP makes a window on X_DISPLAY and none on Wayland;
    returns the window's id. WHEN begins the reason."""
    window = t.wait_for(20, x11_window_of, app.pid, x_display)
    if not window:
        t.fail("%s no X11 window of the program turned up on %s" % (when, x_display))
    if on_wayland(app):
        t.fail("%s the program made a Wayland window as well" % when)
    return window


def x11_window_of(pid, display_name):
    """The first viewable window on DISPLAY_NAME that carries _NET_WM_PID =
    PID, as its id, or None."""
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)],
                           env=dict(os.environ, DISPLAY=display_name), capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


CLOSE_WINDOW = """
import sys
from Xlib import X, display
from Xlib.protocol import event
connection = display.Display(sys.argv[1])
window = connection.create_resource_object("window", int(sys.argv[2]))
delete = connection.intern_atom("WM_DELETE_WINDOW")
window.send_event(event.ClientMessage(window=window, client_type=connection.intern_atom("WM_PROTOCOLS"),
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0])), event_mask=X.NoEventMask)
connection.sync()
"""


def close_x11_window(display_name, window_id):
    """Asks the window to close as a window manager's close button does,
    with WM_DELETE_WINDOW. A process of its own: python-xlib keeps the event
    types of every connection in one table, which the test's connection to
    the desktop's display and one to XWayland's would share and break."""
    done = subprocess.run([sys.executable, "-c", CLOSE_WINDOW, display_name, str(window_id)],
                          capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise RuntimeError("cannot ask window %#x on %s to close: %s" % (window_id, display_name, done.stderr))


def adwaita_shipped():
    """Whether the toolkit the program runs on ships the Adwaita decoration."""
    qtpaths = os.environ.get("QTPATHS") or "qtpaths6"
    try:
        folder = subprocess.run([qtpaths, "--plugin-dir"], capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError) as e:
        raise RuntimeError("the toolkit's plugin folder cannot be asked of %s: %s" % (qtpaths, e))
    return os.path.isfile(os.path.join(folder, "wayland-decoration-client", "libadwaita.so"))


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
                                      "--idle-time=0", "--xwayland"], t.desktop_env)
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

        app = start_program(t, session)
        window = only_on_x11(t, app, weston_x, "under weston, which draws no frames, with no desktop named,")
        # The window found is the program's own: closing it ends the
        # program as its close button would.
        close_x11_window(weston_x, window)
        if not t.wait_for(10, app.exited):
            t.fail("the X11 window %#x on %s did not end the program when closed" % (window, weston_x))
        if app.returncode != 0:
            t.fail("closing the X11 window ended the program with exit code %d, not 0" % app.returncode)
        t.log("under weston the window is an X11 one on weston's display %s, and closing it ends the program%s"
              % (weston_x, ", the toolkit's Adwaita frame being for GNOME alone" if adwaita_shipped() else ""))

        app = start_program(t, dict(session, XDG_CURRENT_DESKTOP="ubuntu:GNOME"))
        if adwaita_shipped():
            only_on_wayland(t, app, weston_x, "on GNOME, as named, with the toolkit's Adwaita frame at hand,")
            t.log("with GNOME named the window stays on Wayland, framed by the toolkit's Adwaita plugin")
        else:
            only_on_x11(t, app, weston_x, "on GNOME, as named, without the toolkit's Adwaita frame,")
            end_process(app.process)
            t.log("with GNOME named and no Adwaita frame shipped the window is an X11 one")

        app = start_program(t, dict(session, QT_QPA_PLATFORM="wayland"))
        only_on_wayland(t, app, weston_x, "with QT_QPA_PLATFORM=wayland under weston")
        t.log("with QT_QPA_PLATFORM=wayland the window is a Wayland one")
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
        app = start_program(t, session)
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
