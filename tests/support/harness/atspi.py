"""The program's window as a screen reader reads it, over AT-SPI: finding
it, walking its tree, and the speed's label and bar read as texts and
values. Every wait runs the bus's events meanwhile and, like the rest of the
harness, raises Failure when it is given what it waits for and that does
not come."""

import pyatspi
from gi.repository import GLib

from harness import Failure
from harness import wait_for as wait_polling
from harness.layout import LABEL_PREFIX


def bus_events():
    GLib.MainContext.default().iteration(False)


def wait_for(seconds, condition, *args, what=None):
    """As harness.wait_for, with the bus's events run before every look."""
    return wait_polling(seconds, condition, *args, what=what, each=bus_events, every=0.02)


def fail(message):
    raise Failure(message)


def fresh_state(node):
    """The node's states as the program reports them now; the client library
    would otherwise answer from a cache that only events keep current."""
    node.clearCache()
    return node.getState()


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def controls(window):
    """Every node of the window's tree by its role and name. The role is
    AT-SPI's enum, never its display name: the library renames roles between
    releases (a push button is "push button" in AT-SPI 2.46, "button" in
    2.56), while the enum stays."""
    return {(node.getRole(), node.name): node for node in walk(window)}


def role_names(found):
    """The (role, name) keys of controls() with the roles spelled out, for a
    report a person reads."""
    return sorted((node.getRoleName(), name) for (_, name), node in found.items())


def find_window():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != "bouncing-ball":
            continue
        for window in app:
            if window is not None and window.name == "Form1":
                return window
    return None


class SpeedReader:
    """The speed's label and bar of the program started last, as a screen
    reader finds them on the accessibility bus; the label's accessible name
    is its text, so this is how the tests read the speed as a text."""

    def __init__(self):
        def find_controls():
            window = find_window()
            if window is None:
                return None
            bar = label = None
            for node in walk(window):
                role = node.getRole()
                if role == pyatspi.ROLE_SCROLL_BAR and node.name == "speed":
                    bar = node
                elif role == pyatspi.ROLE_LABEL and label is None:
                    label = node
            return (bar, label) if bar is not None and label is not None else None

        found = wait_for(30, find_controls)
        if not found:
            fail("the speed bar and its label were not found on the accessibility bus")
        self.bar, self.label = found
        self.value = self.bar.queryValue()

    def text(self):
        # The client library answers from a cache that only events keep
        # current; the question is what the program says now.
        self.label.clearCache()
        return self.label.name

    def reads(self, seconds, text):
        """Waits until the label reads TEXT, for at most SECONDS; returns
        whether it did, and what it read last."""
        seen = []

        def reads_text():
            seen.append(self.text())
            return seen[-1] == text
        return bool(wait_for(seconds, reads_text)), seen[-1]

    def shows(self, speed, seconds):
        """Waits until the bar's value and the label's text both tell SPEED;
        returns whether they agreed, and what they told last as one line."""
        seen = {}

        def agree():
            seen["value"] = self.value.currentValue
            seen["label"] = self.text()
            return seen["value"] == speed and seen["label"] == LABEL_PREFIX + str(speed)
        ok = bool(wait_for(seconds, agree))
        return ok, "speed bar value %g, label %s" % (seen["value"], seen["label"])
