"""The real program, read from its own pixels, while the scheme changes under
it with the ball running: the stand-in portal, started by the bus on the
program's first question, goes to dark, high contrast and back, and each
change shows at once, whole, while the ball goes on moving; a client that
is not the portal says "dark" and is not heard; KDE's scheme goes from dark
to light and back; a portal that comes up after the program did is asked
then; and a flood of changes leaves the ball at its pace and the memory
where it was.

    scheme_change.py PROGRAM
"""

import os
import shutil
import subprocess
import sys
import threading
import time

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from looks import describe, faults, look  # noqa: E402  (puts the harness on the path)
from desktop import START_BOX, Layout, rss_kb, run, sanitized  # noqa: E402
from schemes import GNOME, KDE, Bus, environment, rgb, shipped, shipped_colours  # noqa: E402

CLASSIC = ("#d4d0c8", "#000000", False)
DARK = ("#2d2d2d", "#f0f0f0", False)
HIGH_CONTRAST = ("#ffffff", "#000000", True)
# A change shows within this; the layer applies changes once a frame.
AT_ONCE_S = 1.0
FLOOD_COUNT, FLOOD_RATE = 80000, 8000
# The speed the program starts at.
SPEED = 10


def real_time(pid):
    return subprocess.run(["chrt", "--rr", "--all-tasks", "--pid", "1", str(pid)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def field(shot):
    p = Layout.PANEL
    return shot.crop((p.x + 1, p.y + 1, p.x + p.w - 1, p.y + p.h - 1)).tobytes()


class Phase:
    """One fresh login: a bus, the environment, the program running."""

    def __init__(self, t, name, portal, **how):
        self.t = t
        home = os.path.join(t.tmp, name)
        os.makedirs(home)
        self.home = home
        self.bus = Bus(os.path.join(home, "bus"), portal)
        self.env = self.bus.env(environment(t.base_env, home, **how))

    def start(self, shows):
        self.t.env = self.env
        self.t.start_app()
        self.expect(shows, "at the start", seconds=10)

    def expect(self, shows, when, seconds=AT_ONCE_S):
        """Waits until the window shows SHOWS (face, text, high contrast)."""
        face, text, high = shows
        since = time.monotonic()
        seen = self.t.wait_for(seconds, lambda: (lambda s: s if not faults(s, rgb(face), rgb(text), high) else None)(
            look(self.t.grab())))
        if not seen:
            last = look(self.t.grab())
            self.t.fail("%s the window does not show %s / %s within %g s: %s; %s" % (
                when, face, text, seconds, "; ".join(faults(last, rgb(face), rgb(text), high)), describe(last)))
        self.t.log("%s: %s / %s after %.3f s" % (when, face, text, time.monotonic() - since))

    def ball_runs(self, when):
        """The ball moves: the window repaints on, and the timer was not
        held up by the change."""
        before = field(self.t.grab())
        if not self.t.wait_for(2, lambda: field(self.t.grab()) != before):
            self.t.fail("%s the ball stands still" % when)

    def press_start(self):
        self.t.click(*Layout.START.centre)
        if not self.t.wait_for(5, self.t.ball_moved_from, START_BOX):
            self.t.fail("the ball did not move within 5 s of Start")

    def close(self):
        self.t.stop_app()
        self.bus.close()


def portal_steps(t):
    phase = Phase(t, "portal", ["--scheme", "0", "--contrast", "0"], desktop=GNOME)
    try:
        phase.start(CLASSIC)
        if not t.wait_for(10, phase.bus.portal_running):
            t.fail("the program's question did not start the portal")
        phase.press_start()
        for name, changes, shows in [
            ("dark", [("color-scheme", "1")], DARK),
            ("high contrast", [("high-contrast", "1"), ("color-scheme", "0")], HIGH_CONTRAST),
            ("classic again", [("high-contrast", "0")], CLASSIC),
        ]:
            for key, value in changes:
                phase.bus.control("Change", key, value)
            phase.expect(shows, "after the change to %s" % name)
            phase.ball_runs("after the change to %s" % name)

        # A client that does not own the portal's name says "dark", on the
        # portal's path and interface: nobody listens to it.
        signal = dbus.lowlevel.SignalMessage("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                             "SettingChanged")
        signal.append("org.freedesktop.appearance", "color-scheme", dbus.UInt32(1, variant_level=1),
                      signature="ssv")
        phase.bus.connection.send_message(signal)
        phase.bus.connection.flush()
        time.sleep(1.0)
        if faults(look(t.grab()), rgb(CLASSIC[0]), rgb(CLASSIC[1])):
            t.fail("a client that is not the portal turned the window dark: %s" % describe(look(t.grab())))
        t.log("a client that is not the portal was not heard")

    finally:
        phase.close()


def flood_steps(t):
    """A flood of changes, dark and back in turn, ending on none, while the
    ball runs from its stored place: where it stops along its path tells
    how many ticks the timer ran."""
    phase = Phase(t, "flood", ["--scheme", "0"], desktop=GNOME)
    try:
        phase.start(CLASSIC)
        if not t.wait_for(10, phase.bus.portal_running):
            t.fail("the program's question did not start the portal")
        # As for the timer's own test, the program and the X server it draws
        # through run at the lowest real-time priority where the system
        # allows it, so that other work on a busy machine does not take the
        # ticks that the flood is to leave alone; the stand-in stays at
        # normal priority, and a late flood only comes slower.
        if real_time(t.app.pid) and real_time(int(os.environ["DESKTOP_XVFB_PID"])):
            t.log("the program and the X server run at real-time priority")
        else:
            t.log("the program and the X server run at normal priority, as real-time priority is not allowed here")
        rss_before = rss_kb(t.app.pid)
        flood = {}
        sender = threading.Thread(target=lambda: flood.update(took=phase.bus.control(
            "Flood", dbus.UInt32(FLOOD_COUNT), dbus.UInt32(FLOOD_RATE), timeout=120)))
        t.click(*Layout.START.centre)
        started = time.monotonic()
        sender.start()
        if not t.wait_for(5, t.ball_moved_from, START_BOX):
            t.fail("the ball did not move within 5 s of Start")
        sender.join(60)
        t.click(*Layout.STOP.centre)
        stopped = time.monotonic()
        if "took" not in flood:
            t.fail("the stand-in did not finish its flood")
        phase.expect(CLASSIC, "after the flood", seconds=10)
        if not t.wait_for(5, t.ball_standing_still):
            t.fail("the ball still moves 5 s after Stop")
        ticks = t.outline.path_ticks(SPEED, [(t.box, int((stopped - started) * 50) + 2)])
        if not ticks:
            t.fail("after the flood the ball stands off its path")
        rate = ticks[-1] / (stopped - started)
        time.sleep(1.0)
        rss_after = rss_kb(t.app.pid)
        t.log("flood: %d changes in %.1f s; %d ticks in %.2f s, %.1f a second; resident memory %d -> %d KiB" % (
            FLOOD_COUNT, flood["took"], ticks[-1], stopped - started, rate, rss_before, rss_after))
        if rate < 49:
            t.fail("under the flood the timer ran %.1f ticks a second, not 49 or more" % rate)
        if sanitized(t.program):
            t.log("a sanitized build: its resident memory says nothing of leaks, so it is not judged")
        elif rss_after - rss_before > 2048:
            t.fail("the flood left the program %d KiB larger" % (rss_after - rss_before))
    finally:
        phase.close()


def kde_steps(t):
    breeze_dark = (*shipped_colours("BreezeDark"), False)
    breeze_light = (*shipped_colours("BreezeLight"), False)
    phase = Phase(t, "kde", ["--scheme", "1"], desktop=KDE, kdeglobals=shipped("BreezeDark"))
    kdeglobals = os.path.join(phase.env["XDG_CONFIG_HOME"], "kdeglobals")
    try:
        phase.start(breeze_dark)
        phase.press_start()
        # Choosing another scheme rewrites kdeglobals, and KDE says so.
        shutil.copy(shipped("BreezeLight"), kdeglobals + ".new")
        os.replace(kdeglobals + ".new", kdeglobals)
        phase.bus.control("Change", "color-scheme", "2")
        notice = dbus.lowlevel.SignalMessage("/KGlobalSettings", "org.kde.KGlobalSettings", "notifyChange")
        notice.append(dbus.Int32(0), dbus.Int32(0), signature="ii")
        phase.bus.connection.send_message(notice)
        phase.bus.connection.flush()
        phase.expect(breeze_light, "after KDE went from dark to light")
        phase.ball_runs("after KDE went from dark to light")
        # And back, told this time only by the portal's word on kdeglobals.
        shutil.copy(shipped("BreezeDark"), kdeglobals + ".new")
        os.replace(kdeglobals + ".new", kdeglobals)
        phase.bus.control("ChangeKde", "org.kde.kdeglobals.Colors:Window", "BackgroundNormal",
                          ",".join(str(v) for v in rgb(breeze_dark[0])))
        phase.bus.control("Change", "color-scheme", "1")
        phase.expect(breeze_dark, "after KDE went from light to dark")
    finally:
        phase.close()


def late_portal_steps(t):
    phase = Phase(t, "late", None, desktop=GNOME)
    try:
        phase.start(CLASSIC)
        phase.bus.start_portal(["--scheme", "1"])
        phase.expect(DARK, "once a portal came up after the program", seconds=5)
    finally:
        phase.close()


def main(t):
    t.base_env = dict(t.env)
    portal_steps(t)
    flood_steps(t)
    kde_steps(t)
    late_portal_steps(t)


run(main)
