"""Each row a fresh login in one environment, the real window read from its
own pixels, focused and then unfocused (when the toolkit paints the Inactive
group): the face and the label's text are that environment's, and every
raised control looks raised. The probe, the layer started as the program
starts it, shows beside that that every palette role is set, that the
window opens in those colours, also where the program's question starts
the portal, and that it opens without waiting for a running portal that is
slow, nor for one that is not up within the wait. Runs on a real X display:
the offscreen platform loads no platform theme. Each row is a test of its
own, on a desktop of its own:

    pytest scheme_table.py --program=PROGRAM --probe=PROBE [-k ROW]
"""

import os
import re
import subprocess

import pytest
from looks import CONTROLS, describe, faults, look
from harness import Failure
from harness.layout import Layout, Rect
from schemes import GNOME, HERE, KDE, Bus, environment, kdeglobals_with, rgb, shipped, shipped_colours

CLASSIC = ("#d4d0c8", "#000000")
OWN_DARK = ("#2d2d2d", "#f0f0f0")
# GNOME's light style, GTK 3's Adwaita.
GNOME_LIGHT = ("#f6f5f4", "#2e3436")
BLACK_ON_WHITE = ("#ffffff", "#000000")
WHITE_ON_BLACK = ("#000000", "#ffffff")
# The classic palette's lines, pixel for pixel: the field's frame.
CLASSIC_FRAME = ("#ffffff", "#6a6864")

# name, how the environment is made, the portal's arguments (None: no bus;
# "no portal": a bus without one), the face and text (or the shipped scheme
# that names them), and whether the scheme is high contrast. The stand-in is
# started by the program's own question, as on a fresh login, but in the
# rows of RUNNING.
ROWS = [
    ("nothing set, no bus", dict(), None, CLASSIC, False),
    ("GNOME, bus without a portal", dict(desktop=GNOME), "no portal", CLASSIC, False),
    ("KDE Breeze Light as shipped", dict(desktop=KDE, kdeglobals="BreezeLight"), None, "BreezeLight", False),
    ("KDE Breeze Dark as shipped", dict(desktop=KDE, kdeglobals="BreezeDark"), None, "BreezeDark", False),
    ("KDE Breeze Classic as shipped", dict(desktop=KDE, kdeglobals="BreezeClassic"), None, "BreezeClassic", False),
    ("KDE, a fresh profile", dict(desktop=KDE), None, "BreezeLight", False),
    ("KDE high contrast", dict(desktop=KDE, kdeglobals=os.path.join(HERE, "kdeglobals-high-contrast")), None,
     WHITE_ON_BLACK, True),
    ("KDE colours a,b,c", dict(desktop=KDE, kdeglobals={("Colors:Window", "BackgroundNormal"): "a,b,c"}), None,
     CLASSIC, False),
    ("KDE colours 999,999,999", dict(desktop=KDE, kdeglobals={("Colors:Window", "ForegroundNormal"): "999,999,999"}),
     None, CLASSIC, False),
    ("KDE colours -1,-1,-1", dict(desktop=KDE, kdeglobals={("Colors:View", "BackgroundNormal"): "-1,-1,-1"}), None,
     CLASSIC, False),
    ("KDE text unreadable", dict(desktop=KDE, kdeglobals={("Colors:Window", "ForegroundNormal"): "200,200,200"}), None,
     CLASSIC, False),
    ("qt6ct custom palette", dict(qt6ct="qt6ct-scheme.conf"), None, ("#2c3e50", "#e8e0c8"), False),
    ("qt6ct colours #zzzzzz", dict(qt6ct="qt6ct-unreadable.conf"), None, CLASSIC, False),
    ("GNOME portal prefers dark", dict(desktop=GNOME), ["--scheme", "1"], OWN_DARK, False),
    ("GNOME portal high contrast", dict(desktop=GNOME), ["--contrast", "1"], BLACK_ON_WHITE, True),
    ("GNOME portal high contrast, dark", dict(desktop=GNOME), ["--scheme", "1", "--contrast", "1"], WHITE_ON_BLACK,
     True),
    ("GNOME portal no preference", dict(desktop=GNOME), ["--scheme", "0"], GNOME_LIGHT, False),
    ("GNOME portal prefers light", dict(desktop=GNOME), ["--scheme", "2"], GNOME_LIGHT, False),
    ("portal answers with an error", dict(desktop=GNOME), ["--scheme", "1", "--answer", "error"], CLASSIC, False),
    ("portal answers with the wrong type", dict(desktop=GNOME), ["--scheme", "1", "--answer", "wrong-type"], CLASSIC,
     False),
    ("running portal answers after 300 ms", dict(desktop=GNOME), ["--scheme", "1", "--hold"], OWN_DARK, False),
    ("portal started by the question, up after 1 s", dict(desktop=GNOME), ["--scheme", "1", "--start-delay", "1000"],
     OWN_DARK, False),
    ("portal started by the question, up after 5 s", dict(desktop=GNOME), ["--scheme", "1", "--start-delay", "5000"],
     OWN_DARK, False),
    ("gtk3 theme, portal prefers dark", dict(desktop=GNOME, theme="gtk3"), ["--scheme", "1"], OWN_DARK, False),
    ("gtk3 theme, portal prefers light", dict(desktop=GNOME, theme="gtk3"), ["--scheme", "2"], GNOME_LIGHT, False),
    ("GNOME's own theme, portal prefers dark", dict(desktop=GNOME, theme="gnome"), ["--scheme", "1"], OWN_DARK,
     False),
    ("KDE Breeze Light, portal high contrast", dict(desktop=KDE, kdeglobals="BreezeLight"), ["--contrast", "1"],
     BLACK_ON_WHITE, True),
    ("KDE Breeze Dark, portal high contrast", dict(desktop=KDE, kdeglobals="BreezeDark"), ["--contrast", "1"],
     WHITE_ON_BLACK, True),
    ("KDE Breeze Dark, portal prefers light", dict(desktop=KDE, kdeglobals="BreezeDark"), ["--scheme", "2"], CLASSIC,
     False),
    ("qt6ct palette, portal high contrast", dict(qt6ct="qt6ct-scheme.conf"), ["--contrast", "1"], WHITE_ON_BLACK,
     True),
]
# The rows whose stand-in is running before the program starts, as on a
# login where something has asked for the portal already.
RUNNING = {"running portal answers after 300 ms"}
# The rows whose running stand-in holds its answers until the window is
# due and gives them this many milliseconds later: the probe tells it just
# before opening, and for the program the test tells it once the window is
# up. Timed from the question instead, the answer would be in before the
# window opened wherever the start took longer than that, as it does on a
# busy machine, and the row would open in the portal's colours without
# having waited for them.
RELEASED = {"running portal answers after 300 ms": 300}
# The rows in which the window must open within this many milliseconds: it
# does not wait for a running portal that is slow, well before its answer;
# where the bus has no portal to start, it does not wait at all; and where
# the program's question starts a portal that is not up within the wait
# (3 s from the question), it waits that long and no longer. Each is far
# above what the opening takes on a loaded machine (well under 100 ms
# without a wait).
OPENS_WITHIN = {"running portal answers after 300 ms": 250, "GNOME, bus without a portal": 1000,
                "portal started by the question, up after 5 s": 4000}
# The rows whose window opens in the classic colours and takes the portal's
# later; every other row's opens in the colours it ends in.
OPENS_CLASSIC = {"running portal answers after 300 ms", "portal started by the question, up after 5 s"}
# An answer that comes a moment after the window is due still decides the
# colours it opens in: the stand-in holds its answers until the probe, just
# before opening, tells it to give them this many milliseconds later. One
# try in the portal's colours is enough, since on a busy machine any one
# answer may come late; opening without waiting never shows them.
NEARLY_IN = "portal answers just after opening"
NEARLY_IN_MS = 3
NEARLY_IN_TRIES = 5
# Once it has waited, the layer takes the answers in by the end of one
# question of its own on the bus, which it asks while it settles; so even
# without a wait at all it would take answers that come within that
# question's way, which takes milliseconds on a busy bus, or while it was
# held up before it began to wait. A try in the portal's colours tells of
# the wait only where the answers were given after the opening began by
# more than telling the stand-in took just before, there and back through
# the stand-in (a longer way than the layer's question, which the bus
# answers itself), within this many milliseconds, and the opening never
# lost the processor before the palette was settled. A try in the classic
# colours counts against the wait wherever the answers were given within
# this many milliseconds less the release's, however the opening went: an
# opening that waits takes them.
NEARLY_IN_BY_MS = 7
# A try on a stand-in that holds its answers tells of the wait at opening
# only where the stand-in gave them after the window began to open: a probe
# held up between telling the stand-in and opening, as a busy machine holds
# up any process now and then, opens with the answers in whether it waits
# or not. Such a try is not counted, nor one that tells nothing by the
# rules above, and one is made anew, up to this many tries in all.
RELEASE_TRIES = 40
# How the toolkit's bus warns on standard error of what it finds amiss in
# the program's use of it, such as a watch on the portal's name that is at
# odds with what the bus says. The platform themes' own lines on the rows'
# broken schemes, and GTK's on the rows' missing accessibility bus, are the
# desktop's and not looked at.
TOOLKIT_BUS_WARNING = "QDBusConnection:"
# The outer lines of the field's frame in high contrast, top and bottom.
HIGH_CONTRAST_FRAME = {"#ffffff": ("#767676", "#000000"), "#000000": ("#ffffff", "#767676")}


def row_environment(t, base, how):
    home = os.path.join(t.tmp, "row%d" % row_environment.count)
    row_environment.count += 1
    os.makedirs(home)
    how = dict(how)
    kdeglobals = how.pop("kdeglobals", None)
    if isinstance(kdeglobals, dict):
        kdeglobals = kdeglobals_with(kdeglobals)
    elif kdeglobals and not os.path.isabs(kdeglobals):
        kdeglobals = shipped(kdeglobals)
    qt6ct = how.pop("qt6ct", None)
    return home, environment(base, home, kdeglobals=kdeglobals, qt6ct=qt6ct and os.path.join(HERE, qt6ct), **how)


row_environment.count = 0


def probe_faults(output, face, within_ms=None):
    """What the probe's output shows wrong: a palette role left to the theme,
    a window that opens in another face than FACE, an opening that took
    WITHIN_MS or longer, or a warning of the toolkit's bus."""
    wrong = []
    if output.get("said"):
        wrong.append("the toolkit's bus warned: %s" % " / ".join(output["said"]))
    if output.get("open") != "0":
        wrong.append("%s palette roles left to the theme" % output.get("open"))
    if output.get("window") != face:
        wrong.append("the window opened in %s, not %s" % (output.get("window"), face))
    if within_ms is not None and int(output.get("opened", "99999")) >= within_ms:
        wrong.append("opening the window took %s ms, not under %d" % (output.get("opened"), within_ms))
    return wrong


def probe(program, env, *arguments):
    result = subprocess.run([program, *arguments], env=env, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise Failure("the probe failed with code %d: %s" % (result.returncode, result.stderr))
    output = dict(line.split("=", 1) for line in result.stdout.split())
    output["said"] = [line for line in result.stderr.splitlines() if line.startswith(TOOLKIT_BUS_WARNING)]
    return output


def released_probes(t, home, env, probe_program, arguments, ms):
    """The probe's outputs, a fresh bus each, whose running stand-in (started
    with ARGUMENTS, --hold among them) is told just before the window opens
    to give its answers MS later: only those of the tries in which it gave
    them after the window began to open, within RELEASE_TRIES tries."""
    for attempt in range(RELEASE_TRIES):
        with Bus(os.path.join(home, "released%d" % attempt), arguments) as bus:
            bus.start_portal(arguments)
            output = probe(probe_program, bus.env(env), "--release-portal", str(ms))
            # 0 where the probe ended before the stand-in gave them: after.
            given = float(bus.control("Given"))
        if 0 < given and given * 1000000 < int(output["opening"]):
            t.log("try %d not counted: the answers were given %.1f ms before the window began to open"
                  % (attempt + 1, int(output["opening"]) / 1000 - given * 1000))
            continue
        t.log("try %d: the answers given %s; the window opened in %s in %s ms" % (
            attempt + 1, "%.1f ms after it began to open" % (given * 1000 - int(output["opening"]) / 1000)
            if given else "after the probe ended", output.get("window"), output.get("opened")))
        # In milliseconds of the probe's clock; where the probe ended first,
        # as late as can be.
        output["given"] = given * 1000 if given else float("inf")
        yield output


def nearly_in(t, base, probe_program):
    """What is wrong with the colours that the window opens in when the
    portal's answer comes a few milliseconds after the window is due."""
    home, env = row_environment(t, base, dict(desktop=GNOME))
    opened = []
    # A running portal, whose answers only the short wait takes: one that
    # the question starts is waited for longer.
    for output in released_probes(t, home, env, probe_program, ["--scheme", "1", "--hold"], NEARLY_IN_MS):
        after_ms = output["given"] - int(output["opening"]) / 1000
        if output.get("window") == OWN_DARK[0]:
            if output["preempted"] == "0" and int(output["release"]) / 1000 < after_ms < NEARLY_IN_BY_MS:
                t.log("%-40s opened in the portal's colours at try %d" % (NEARLY_IN, len(opened) + 1))
                return []
            t.log("    not counted: in the portal's colours, but the answers came %.1f ms after the opening "
                  "began, telling the stand-in took %.1f ms, and the opening lost the processor %s times"
                  % (after_ms, int(output["release"]) / 1000, output["preempted"]))
            continue
        # Any opening, held up or not, takes answers given this soon; one
        # that opens without them counts against the wait.
        if not 0 <= after_ms < NEARLY_IN_BY_MS - NEARLY_IN_MS:
            t.log("    not counted: the answers came %.1f ms after the opening began" % after_ms)
            continue
        opened.append(output.get("window"))
        if len(opened) == NEARLY_IN_TRIES:
            break
    if not opened:
        return ["in none of %d tries did the portal's answer come at a moment that tells of the wait at opening"
                % RELEASE_TRIES]
    return ["with the portal's answer %d ms after opening, the window opened in %s, never in %s" % (
        NEARLY_IN_MS, ", ".join(opened), OWN_DARK[0])]




class Unfocused:
    """A window of the test's own that takes the keyboard focus, placed
    where it covers nothing of the program's."""

    def __init__(self, t):
        self.t = t
        self.window = t.root.create_window(t.screen.width_in_pixels - 8, t.screen.height_in_pixels - 8, 8, 8, 0,
                                           t.screen.root_depth, override_redirect=True,
                                           background_pixel=t.screen.white_pixel)
        self.window.map()
        t.display.sync()

    def take_focus(self):
        from Xlib import X
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.t.display.sync()

    def close(self):
        self.window.destroy()
        self.t.display.sync()


def test_self_check():
    """Each check of this table turns down what it is there to turn down."""
    plain = {"open": "0", "opened": "40", "window": CLASSIC[0]}
    if probe_faults(plain, CLASSIC[0]) or probe_faults(plain, CLASSIC[0], 250):
        raise Failure("self-check: the probe's check turns down a good palette")
    if not probe_faults(dict(plain, open="3"), CLASSIC[0]):
        raise Failure("self-check: the probe's check takes a palette with roles left open")
    if not probe_faults(dict(plain, opened="900"), CLASSIC[0], 500):
        raise Failure("self-check: the probe's check takes a window that waited for a late portal")
    if not probe_faults(plain, OWN_DARK[0]):
        raise Failure("self-check: the probe's check takes a window that opened in another face")
    if not probe_faults(dict(plain, said=["QDBusConnection: something"]), CLASSIC[0]):
        raise Failure("self-check: the probe's check takes a warning of the toolkit's bus")
    face, text = rgb("#eff0f1"), rgb("#232629")
    good = {"face": face, "text": text, "unchecked centre": rgb("#ffffff"), "checked centre": rgb("#232629")}
    for name, _, lines, lit_edges in CONTROLS:
        lit = {edge for edge, _ in lit_edges}
        for edge in ("top", "left", "bottom", "right"):
            good[(name, edge)] = [rgb("#a0a0a0" if edge in lit else "#404040")] * lines
    if faults(good, face, text):
        raise Failure("self-check: the look's check turns down a good look: %s" % faults(good, face, text))
    flat = {**good, ("Start", "top"): [face, face]}
    inverted = {**good, ("field", "top"): [rgb("#303030")]}
    # Every line of the ring at 2:1 or less, lit still above shaded: seen,
    # but not as the edge of a control.
    faint = {**good, **{("unchecked ring", edge): [rgb("#b4b4b4" if edge in ("bottom", "right") else "#a8a8a8")] * 2
                        for edge in ("top", "left", "bottom", "right")}}
    lit_above = {**good, ("checked ring", "top"): [rgb("#a0a0a0")] * 2, ("checked ring", "bottom"): [rgb("#404040")] * 2}
    unmarked = dict(good, **{"checked centre": rgb("#f0f0f0")})
    for bad, why in ((flat, "an edge lost in the face"), (inverted, "a lit edge darker than the shaded one"),
                     (faint, "a control whose best edge is below 3:1"), (lit_above, "a ring lit from below"),
                     (unmarked, "a checked item that looks unchecked"),
                     (dict(good, text=face), "text lost in the face"), (dict(good, face=text), "another face")):
        if not faults(bad, face, text):
            raise Failure("self-check: the look's check takes %s" % why)


@pytest.fixture
def stealer(t):
    """The window that takes the focus from the program's, for the row's
    unfocused look; gone after the row."""
    window = Unfocused(t)
    yield window
    window.close()


@pytest.fixture
def probe_program(request):
    return request.config.getoption("--probe")


# The row that every row in the classic colours must look like pixel for
# pixel: the first of the table, the program left to itself.
CLASSIC_ROW = ROWS[0]
# Its look, read once in a run of the table's rows together: by that row
# itself, or by whichever classic row runs first without it.
classic_looks = []


def classic_look(t, base):
    """The reference row's look, focused, read from a program of its own
    where that row has not run in this process."""
    if not classic_looks:
        name, how, _, colours, high_contrast = CLASSIC_ROW
        home, env = row_environment(t, base, how)
        t.start_app(env=env)
        expected = rgb(colours[0]), rgb(colours[1])
        seen = t.wait_for(10, lambda: (lambda s: s if not faults(s, *expected, high_contrast) else None)(
            look(t.grab())))
        reference = seen or look(t.grab())
        t.log("%-40s %s (the classic look's reference)" % (name, describe(reference)))
        t.stop_app()
        classic_looks.append(reference)
    return classic_looks[0]


def row_id(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


@pytest.mark.parametrize("row", ROWS, ids=[row_id(row[0]) for row in ROWS])
def test_row(t, stealer, probe_program, row):
    name, how, portal, colours, high_contrast = row
    base = t.desktop_env
    face, text = shipped_colours(colours) if isinstance(colours, str) else colours
    home, env = row_environment(t, base, how)
    wrong = []
    # The probe and the program each get a fresh login of their own, so
    # that each finds the portal not yet running.
    buses = []
    try:
        if portal is None:
            output = probe(probe_program, env)
        else:
            arguments = None if portal == "no portal" else portal
            if name in RELEASED:
                output = next(released_probes(t, home, env, probe_program, arguments, RELEASED[name]), None)
                if output is None:
                    t.fail("%s: in none of %d tries did the portal give its answer after the window began to open"
                           % (name, RELEASE_TRIES))
            else:
                with Bus(os.path.join(home, "probe-bus"), arguments) as bus:
                    if name in RUNNING:
                        bus.start_portal(arguments)
                    output = probe(probe_program, bus.env(env))
            buses.append(Bus(os.path.join(home, "bus"), arguments))
            if name in RUNNING:
                buses[0].start_portal(arguments)
            env = buses[0].env(env)
        wrong += probe_faults(output, CLASSIC[0] if name in OPENS_CLASSIC else face, OPENS_WITHIN.get(name))
        t.start_app(env=env)
        if name in RELEASED:
            buses[0].control("Release", RELEASED[name])
        expected = rgb(face), rgb(text)
        # A late answer recolours the window when it comes.
        seen = t.wait_for(10, lambda: (lambda s: s if not faults(s, *expected, high_contrast) else None)(
            look(t.grab())))
        focused = seen or look(t.grab())
        wrong += ["focused: " + w for w in faults(focused, *expected, high_contrast)]
        # Unfocused, the toolkit paints the Inactive group, and the focus
        # frame on Start goes.
        start_inside = Rect(Layout.START.x + 3, Layout.START.y + 3, Layout.START.w - 6, Layout.START.h - 6)
        before = t.grab().crop(start_inside.box()).tobytes()
        stealer.take_focus()
        if not t.wait_for(5, lambda: t.grab().crop(start_inside.box()).tobytes() != before):
            wrong.append("the window showed no sign of losing the focus")
        unfocused = look(t.grab())
        wrong += ["unfocused: " + w for w in faults(unfocused, *expected, high_contrast)]
        if unfocused != focused:
            wrong.append("unfocused it looks otherwise: %s" % describe(unfocused))
        frame = (focused[("field", "top")][0], focused[("field", "bottom")][0])
        t.log("%-40s %s; opened in %s in %s ms" % (name, describe(focused), output.get("window"),
                                                    output.get("opened")))
        t.stop_app()
        if (face, text) == CLASSIC:
            # The classic look, pixel for pixel.
            if name == CLASSIC_ROW[0]:
                if not classic_looks:
                    classic_looks.append(focused)
                if frame != tuple(map(rgb, CLASSIC_FRAME)):
                    wrong.append("the classic frame is not %s / %s" % CLASSIC_FRAME)
            reference = classic_look(t, base)
            if focused != reference:
                wrong.append("not the classic look: %s" % describe(reference))
        if high_contrast and frame != tuple(map(rgb, HIGH_CONTRAST_FRAME[face])):
            wrong.append("the frame is not %s / %s" % HIGH_CONTRAST_FRAME[face])
    finally:
        for bus in buses:
            bus.close()
    if wrong:
        t.log("    WRONG: " + "; ".join(wrong))
        t.fail("%s: %s" % (name, "; ".join(wrong)))


@pytest.mark.parametrize("name", [NEARLY_IN], ids=[row_id(NEARLY_IN)])
def test_nearly_in(t, probe_program, name):
    wrong = nearly_in(t, t.desktop_env, probe_program)
    if wrong:
        t.log("    WRONG: " + "; ".join(wrong))
        t.fail("%s: %s" % (name, "; ".join(wrong)))
