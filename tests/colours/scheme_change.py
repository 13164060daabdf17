"""The real program, read from its own pixels, while the scheme changes under
it with the ball running: the stand-in portal, started by the bus on the
program's first question, goes to dark, high contrast and back, and each
change shows at once, whole, while the ball goes on moving; a client that
is not the portal says "dark" and is not heard; KDE's scheme goes from dark
to light and back; a portal that comes up after the program did is asked
then; and a flood of changes leaves the ball at its pace and the memory
where it was. What the desktop hands over while the program runs costs it
nothing it need not spend: a pipe swapped in for a settings file holds
nothing up, a stranger's flood of the portal's signals and a flood of KDE's
word of a change over a large kdeglobals leave it near idle, and the
portal's name taken and given up twenty thousand times leaves its memory
where it was and the portal that stays still heard.

    scheme_change.py PROGRAM
"""

import os
import shutil
import subprocess
import threading
import time

import dbus

from looks import describe, faults, look
from harness import load_scaled
from harness.layout import START_BOX, Layout
from harness.program import rss_kb, sanitized
from harness.runner import run
from schemes import GNOME, KDE, PORTAL_NAME, Bus, environment, rgb, shipped, shipped_colours

CLASSIC = ("#d4d0c8", "#000000", False)
# GNOME's light style, which a portal without a preference leaves it in.
GNOME_LIGHT = ("#f6f5f4", "#2e3436", False)
DARK = ("#2d2d2d", "#f0f0f0", False)
HIGH_CONTRAST = ("#ffffff", "#000000", True)
# A change shows within this; the layer applies changes once a frame. On
# a busy machine the program, the bus and the settings files it reads all
# wait for the processor: a sanitized build showed the change in the middle
# of KDE's flood after 0.99 s at a load of 35 on 8 cores, and not within
# 1 s at 42. So there the wait grows with the load, up to 5 s, within
# which a change that is never shown still fails.
AT_ONCE_S, AT_ONCE_MOST_S = 1.0, 5.0
FLOOD_COUNT, FLOOD_RATE = 80000, 8000
# The ticks a second that the ball may lose under the flood, on a machine
# with half its cores or more to spare: one, as for the timer's own test.
# A sanitized build loses more: each change of scheme repaints the whole
# window, which there takes longer than a tick (with the same flood telling
# of no change it loses none), and the flood brings twenty such changes a
# second. Where the machine is busier the program and the bus wait for the
# processor more often, so the loss allowed grows with the load; but the
# timer must still run 30 ticks a second, so that one held to half its
# pace fails however busy the machine.
FLOOD_LOST, SANITIZED_FLOOD_LOST, FLOOD_LOST_MOST = 1.0, 3.0, 20.0
# The floods of signals that the program is to shrug off, and the share of
# one core that it may spend on them: the stranger's are never forwarded
# to it, and KDE's cost a look at kdeglobals' stamps a frame.
STRANGER_RATE, KDE_RATE, SIGNAL_FLOOD_S = 10000, 10000, 4.0
STRANGER_CPU, KDE_CPU = 0.10, 0.15
# How often the portal's name changes hands in the storm, and how much
# larger the program may be after it.
OWNER_CHANGES, STORM_GROWTH_KIB = 20000, 2048
# A kdeglobals as large as a settings file that the program still reads.
LARGE_KDEGLOBALS = 1000000
# The speed the program starts at.
SPEED = 10


def real_time(pid):
    return subprocess.run(["chrt", "--rr", "--all-tasks", "--pid", "1", str(pid)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def cpu_seconds(pid):
    """The processor time that PID has taken so far, user and system, from
    the kernel's own account in /proc/PID/stat."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def bytes_read(pid):
    """What PID has read so far through read calls, files and sockets alike,
    from the kernel's own account in /proc/PID/io."""
    with open("/proc/%d/io" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("rchar:"))


def send_paced(connection, message, rate, seconds, progress):
    """Sends MESSAGE(), a fresh message each time, RATE a second for SECONDS
    from CONNECTION, counting them in PROGRESS["sent"]."""
    start = time.monotonic()
    progress["sent"] = 0
    while time.monotonic() - start < seconds:
        due = int((time.monotonic() - start) * rate)
        while progress["sent"] < due:
            connection.send_message(message())
            progress["sent"] += 1
        connection.flush()
        time.sleep(0.001)


def kde_notice():
    notice = dbus.lowlevel.SignalMessage("/KGlobalSettings", "org.kde.KGlobalSettings", "notifyChange")
    notice.append(dbus.Int32(0), dbus.Int32(0), signature="ii")
    return notice


def stranger_dark():
    signal = dbus.lowlevel.SignalMessage("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                         "SettingChanged")
    signal.append("org.freedesktop.appearance", "color-scheme", dbus.UInt32(1, variant_level=1), signature="ssv")
    return signal


def replace_with(path, text=None, fifo=False):
    """Puts TEXT, or a pipe that nobody writes, at PATH in one rename, as a
    program that rewrites its settings does."""
    new = path + ".new"
    if fifo:
        os.mkfifo(new)
    else:
        with open(new, "w") as f:
            f.write(text)
    os.replace(new, path)


def padded(path, size):
    """The text of the scheme at PATH, grown to SIZE bytes with a group of
    settings that no colour is read from."""
    with open(path) as f:
        text = f.read()
    filler = "".join("Entry%d=%s\n" % (i, "x" * 40) for i in range(size // 50))
    return (text + "\n[Unrelated]\n" + filler)[:size]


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
        self.env = self.bus.env(environment(t.desktop_env, home, **how))

    def start(self, shows):
        self.t.start_app(env=self.env)
        self.expect(shows, "at the start", seconds=10)

    def expect(self, shows, when, seconds=None, clear_of=None):
        """Waits until the window shows SHOWS (face, text, high contrast),
        SECONDS or at once as the machine's load allows; its edges read clear
        of CLEAR_OF, a box in the window."""
        face, text, high = shows
        seconds = load_scaled(AT_ONCE_S, AT_ONCE_MOST_S) if seconds is None else seconds
        since = time.monotonic()
        seen = self.t.wait_for(seconds, lambda: (lambda s: s if not faults(s, rgb(face), rgb(text), high) else None)(
            look(self.t.grab(), clear_of)))
        if not seen:
            last = look(self.t.grab(), clear_of)
            self.t.fail("%s the window does not show %s / %s within %.1f s: %s; %s" % (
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
        phase.start(GNOME_LIGHT)
        if not t.wait_for(10, phase.bus.portal_running):
            t.fail("the program's question did not start the portal")
        phase.press_start()
        for name, changes, shows in [
            ("dark", [("color-scheme", "1")], DARK),
            ("high contrast", [("high-contrast", "1"), ("color-scheme", "0")], HIGH_CONTRAST),
            ("light again", [("high-contrast", "0")], GNOME_LIGHT),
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
        if faults(look(t.grab()), rgb(GNOME_LIGHT[0]), rgb(GNOME_LIGHT[1])):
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
        phase.start(GNOME_LIGHT)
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
        # The load as the flood begins: the one-minute average would count
        # the flood's own work in it by the end.
        load = os.getloadavg()[0]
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
        still = t.wait_for(5, t.standing_still)
        if not still:
            t.fail("the ball still moves 5 s after Stop")
        # The ball may have stopped over the field's edge, where the look
        # would read the ball for the edge.
        left, top, right, bottom = still.box
        p = Layout.PANEL
        phase.expect(GNOME_LIGHT, "after the flood", seconds=10,
                     clear_of=(p.x + left, p.y + top, p.x + right, p.y + bottom))
        ticks = t.app.outline.path_ticks(SPEED, [(still.box, int((stopped - started) * 50) + 2)])
        if not ticks:
            t.fail("after the flood the ball stands off its path")
        rate = ticks[-1] / (stopped - started)
        time.sleep(1.0)
        rss_after = rss_kb(t.app.pid)
        t.log("flood: %d changes in %.1f s; %d ticks in %.2f s, %.1f a second; resident memory %d -> %d KiB" % (
            FLOOD_COUNT, flood["took"], ticks[-1], stopped - started, rate, rss_before, rss_after))
        slowest = 50 - load_scaled(SANITIZED_FLOOD_LOST if sanitized(t.program) else FLOOD_LOST, FLOOD_LOST_MOST,
                                   load=load)
        t.log("at a load of %.1f on %d cores the timer must run %.1f ticks a second or more" % (
            load, os.cpu_count() or 1, slowest))
        if rate < slowest:
            t.fail("under the flood the timer ran %.1f ticks a second, not %.1f or more (load %.1f)" % (
                rate, slowest, load))
        if sanitized(t.program):
            t.log("a sanitized build: its resident memory says nothing of leaks, so it is not judged")
        elif rss_after - rss_before > 2048:
            t.fail("the flood left the program %d KiB larger" % (rss_after - rss_before))
    finally:
        phase.close()


def kde_steps(t):
    """KDE's scheme from dark to light and back, each change told by one
    route alone, so that each route is seen to work on its own: the portal
    has no preference of its own and never speaks of the colour scheme."""
    breeze_dark = (*shipped_colours("BreezeDark"), False)
    breeze_light = (*shipped_colours("BreezeLight"), False)
    phase = Phase(t, "kde", ["--scheme", "0"], desktop=KDE, kdeglobals=shipped("BreezeDark"))
    kdeglobals = os.path.join(phase.env["XDG_CONFIG_HOME"], "kdeglobals")
    try:
        phase.start(breeze_dark)
        phase.press_start()
        # Choosing another scheme rewrites kdeglobals, and the portal tells
        # of the new window colour: told this time only by the portal's word
        # on kdeglobals.
        shutil.copy(shipped("BreezeLight"), kdeglobals + ".new")
        os.replace(kdeglobals + ".new", kdeglobals)
        phase.bus.control("ChangeKde", "org.kde.kdeglobals.Colors:Window", "BackgroundNormal",
                          ",".join(str(v) for v in rgb(breeze_light[0])))
        phase.expect(breeze_light, "after KDE went from dark to light, told by the portal")
        phase.ball_runs("after KDE went from dark to light")
        # And back, told this time only by KDE's own notice of a change.
        shutil.copy(shipped("BreezeDark"), kdeglobals + ".new")
        os.replace(kdeglobals + ".new", kdeglobals)
        phase.bus.connection.send_message(kde_notice())
        phase.bus.connection.flush()
        phase.expect(breeze_dark, "after KDE went from light to dark, told by KDE's notice")
        phase.ball_runs("after KDE went from light to dark")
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


def qt6ct_colours(face):
    """A qt6ct colour file of the test's own palette with FACE (#rrggbb) as
    its window colour."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "qt6ct-scheme.conf")) as f:
        return f.read().replace("#ff2c3e50", "#ff" + face[1:])


# A settings file that the program reads while it runs, swapped for a pipe
# that nobody writes as a change signal comes: opened as a plain file is,
# it would hold the window for ever. Each row: the file, and the schemes it
# holds before and after, as (text, what the window shows) made when the
# row runs.
SWAPPED_FOR_A_PIPE = [
    ("kdeglobals", lambda: [(open(shipped(name)).read(), (*shipped_colours(name), False))
                            for name in ("BreezeDark", "BreezeLight")]),
    ("qt6ct's colour file", lambda: [(qt6ct_colours(face), (face, "#e8e0c8", False))
                                     for face in ("#2c3e50", "#1e3a1e")]),
]


def swapped_pipe_steps(t):
    for index, (name, schemes) in enumerate(SWAPPED_FOR_A_PIPE):
        (before, shows_before), (after, shows_after) = schemes()
        if name == "kdeglobals":
            phase = Phase(t, "pipe%d" % index, ["--scheme", "0"], desktop=KDE, kdeglobals=before)
            path = os.path.join(phase.env["XDG_CONFIG_HOME"], "kdeglobals")
        else:
            path = os.path.join(t.tmp, "pipe%d.colours" % index)
            with open(path, "w") as f:
                f.write(before)
            phase = Phase(t, "pipe%d" % index, ["--scheme", "0"], qt6ct=path)
        try:
            phase.start(shows_before)
            phase.press_start()
            replace_with(path, fifo=True)
            phase.bus.connection.send_message(kde_notice())
            phase.bus.connection.flush()
            phase.ball_runs("with %s a pipe" % name)
            replace_with(path, after)
            phase.bus.connection.send_message(kde_notice())
            phase.bus.connection.flush()
            phase.expect(shows_after, "after %s was a pipe and then a scheme again" % name)
            phase.ball_runs("after %s was a pipe and then a scheme again" % name)
        finally:
            phase.close()


def flood_cost(t, phase, message, rate, during=None):
    """Floods the bus with MESSAGE() from a client of the test's for
    SIGNAL_FLOOD_S, while DURING() runs here once the flood is under way;
    returns the signals sent, the share of one core that the program took
    meanwhile, and the bytes it read."""
    sender = dbus.bus.BusConnection(phase.bus.address)
    flood = {}
    thread = threading.Thread(target=send_paced, args=(sender, message, rate, SIGNAL_FLOOD_S, flood))
    try:
        before, read_before, started = cpu_seconds(t.app.pid), bytes_read(t.app.pid), time.monotonic()
        thread.start()
        if during:
            # Once a second's worth is out, the flood is under way.
            if not t.wait_for(SIGNAL_FLOOD_S, lambda: flood.get("sent", 0) >= rate):
                t.fail("the flood did not get under way")
            during()
        thread.join(SIGNAL_FLOOD_S * 10)
        took = time.monotonic() - started
        share = (cpu_seconds(t.app.pid) - before) / took
        read = bytes_read(t.app.pid) - read_before
    finally:
        thread.join()
        sender.close()
    t.log("%d signals in %.2f s (%.0f a second): the program took %.1f %% of a core and read %d bytes" % (
        flood["sent"], took, flood["sent"] / took, 100 * share, read))
    return flood["sent"], share, read


def stranger_flood_steps(t):
    # From Qt 6.5 on, the toolkit's own GNOME, GTK and KDE themes listen to
    # the portal's SettingChanged from any sender themselves, which the
    # program cannot change: no desktop is named here, so that the toolkit
    # takes its generic theme and what is measured is the program's own
    # listening. The program asks the portal whatever the desktop.
    phase = Phase(t, "stranger", ["--scheme", "0"])
    try:
        phase.start(CLASSIC)
        if not t.wait_for(10, phase.bus.portal_running):
            t.fail("the program's question did not start the portal")
        sent, share, _ = flood_cost(t, phase, stranger_dark, STRANGER_RATE)
        if share > STRANGER_CPU:
            t.fail("a stranger's %d settings took the program %.1f %% of a core, more than %.0f %%" % (
                sent, 100 * share, 100 * STRANGER_CPU))
        if faults(look(t.grab()), rgb(CLASSIC[0]), rgb(CLASSIC[1])):
            t.fail("a stranger's flood turned the window dark: %s" % describe(look(t.grab())))
        # The portal itself is still heard.
        phase.bus.control("Change", "color-scheme", "1")
        phase.expect(DARK, "after the stranger's flood, the portal's own change")
    finally:
        phase.close()


def kde_flood_steps(t):
    """KDE's notices of a change without end, over a kdeglobals of a
    megabyte; halfway through, a real change of scheme."""
    breeze_dark = (*shipped_colours("BreezeDark"), False)
    breeze_light = (*shipped_colours("BreezeLight"), False)
    phase = Phase(t, "kdeflood", None, desktop=KDE, kdeglobals=padded(shipped("BreezeDark"), LARGE_KDEGLOBALS))
    kdeglobals = os.path.join(phase.env["XDG_CONFIG_HOME"], "kdeglobals")

    def change():
        replace_with(kdeglobals, padded(shipped("BreezeLight"), LARGE_KDEGLOBALS))
        phase.expect(breeze_light, "after kdeglobals changed in the middle of KDE's flood")

    try:
        phase.start(breeze_dark)
        sent, share, read = flood_cost(t, phase, kde_notice, KDE_RATE, during=change)
        if share > KDE_CPU:
            t.fail("%d of KDE's notices over a %d-byte kdeglobals took the program %.1f %% of a core, "
                   "more than %.0f %%" % (sent, LARGE_KDEGLOBALS, 100 * share, 100 * KDE_CPU))
        # kdeglobals is read again for its one change, and not for the
        # notices that told of none; the rest is the bus's and the X
        # server's messages.
        if read > 2 * LARGE_KDEGLOBALS:
            t.fail("over KDE's flood with one change the program read %d bytes, more than twice kdeglobals' %d"
                   % (read, LARGE_KDEGLOBALS))
    finally:
        phase.close()


def owner_storm_steps(t):
    """Two other clients hand the portal's name to and fro, each queued for
    it behind the other, so that it always has an owner and none of them
    answers; then they go, and a portal comes that stays."""
    phase = Phase(t, "storm", None, desktop=GNOME)
    try:
        phase.start(CLASSIC)
        rss_before = rss_kb(t.app.pid)
        clients = [dbus.bus.BusConnection(phase.bus.address) for _ in range(2)]
        started = time.monotonic()
        for client in clients:
            client.request_name(PORTAL_NAME, 0)
        # The questions that pile up are freed once answered, so the
        # memory is looked at while the storm blows, and at its end.
        peak = rss_before
        for i in range(OWNER_CHANGES):
            owner = clients[i % 2]
            owner.release_name(PORTAL_NAME)
            owner.request_name(PORTAL_NAME, 0)
            if i % 500 == 0:
                peak = max(peak, rss_kb(t.app.pid))
        # Going, they leave the program's questions to them unanswered,
        # which the bus then answers for them.
        for client in clients:
            client.close()
        t.log("the portal's name changed hands %d times in %.1f s" % (OWNER_CHANGES, time.monotonic() - started))
        phase.bus.start_portal(["--scheme", "1"])
        phase.expect(DARK, "once a portal stayed after the storm", seconds=10)
        phase.bus.control("Change", "color-scheme", "0")
        phase.expect(GNOME_LIGHT, "after the portal that stayed changed its scheme")
        rss_after = rss_kb(t.app.pid)
        peak = max(peak, rss_after)
        t.log("resident memory %d KiB before, %d KiB at most in the storm, %d KiB after" % (
            rss_before, peak, rss_after))
        if sanitized(t.program):
            t.log("a sanitized build: its resident memory says nothing of leaks, so it is not judged")
        elif peak - rss_before > STORM_GROWTH_KIB:
            t.fail("in the storm the program grew by %d KiB" % (peak - rss_before))
    finally:
        phase.close()


STEPS = {
    "portal": portal_steps,
    "flood": flood_steps,
    "kde": kde_steps,
    "late": late_portal_steps,
    "pipe": swapped_pipe_steps,
    "stranger": stranger_flood_steps,
    "kdeflood": kde_flood_steps,
    "storm": owner_storm_steps,
}


def main(t):
    # SCHEME_STEPS names the steps to run, by hand; ctest runs them all.
    for name in os.environ.get("SCHEME_STEPS", ",".join(STEPS)).split(","):
        STEPS[name](t)


run(main)
