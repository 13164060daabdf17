#!/usr/bin/python3
"""Waits until the running program shows a given speed, read over AT-SPI as a
screen reader reads it: the speed bar's value and the label's text.

Usage: speed_shown.py SPEED [SECONDS]. Exits 0 once both tell SPEED, and 1
with what they told last when they do not within SECONDS (10 if not given).
A program still working through a storm of input may take a moment to get
there, which is why this waits instead of reading once.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "a11y"))

import pyatspi  # noqa: E402

from atspi_client import fail, find_window, wait_for, walk  # noqa: E402

LABEL_PREFIX = "速さ＝"

expected = int(sys.argv[1])
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0

window = wait_for(find_window, 15, 'the window "Form1" on the accessibility bus')


def find_controls():
    bar = label = None
    for node in walk(window):
        role = node.getRole()
        if role == pyatspi.ROLE_SCROLL_BAR and node.name == "speed":
            bar = node
        elif role == pyatspi.ROLE_LABEL and node.name.startswith(LABEL_PREFIX):
            label = node
    return (bar, label) if bar is not None and label is not None else None


bar, label = wait_for(find_controls, 10, "the speed bar and the speed's label")
value = bar.queryValue()
seen = {}


def shows_expected():
    # The client library answers names from a cache that only events keep
    # current, and this client listens to none, so each look asks afresh.
    label.clearCache()
    seen["value"] = value.currentValue
    seen["label"] = label.name
    return seen["value"] == expected and seen["label"] == LABEL_PREFIX + str(expected)


if not wait_for(shows_expected, seconds, "", required=False):
    fail("after %g s the speed bar's value is %s and the label reads %r, not %d and %r"
         % (seconds, seen.get("value"), seen.get("label"), expected, LABEL_PREFIX + str(expected)))
print("speed bar value %g, label %s" % (seen["value"], seen["label"]))
