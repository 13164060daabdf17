"""What the accessibility tests share: waiting on the bus, walking the tree."""

import sys
import time

import pyatspi
from gi.repository import GLib


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def wait_for(condition, seconds, what, required=True):
    """Polls condition, running the bus's events meanwhile; returns its first
    true value. On time-out the test fails, or with required=False gets None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        GLib.MainContext.default().iteration(False)
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    if required:
        fail("timed out waiting for " + what)
    return None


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
