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


def find_window():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != "bouncing-ball":
            continue
        for window in app:
            if window is not None and window.name == "Form1":
                return window
    return None
