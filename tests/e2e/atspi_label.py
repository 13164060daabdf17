#!/usr/bin/python3
"""Reads the speed's label of the running window over AT-SPI, for the
end-to-end tests, which have no other way to read a text off the screen.

Finds the window "Form1" of bouncing-ball on the accessibility bus and in it
the one label, then prints "ready TEXT". After that each input line
"SECONDS TEXT" is a question: it waits until the label's accessible name,
which is its text, is TEXT, for at most SECONDS, and answers "ok NAME", or
"timeout NAME" with what it read last. It ends at the end of its input.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "a11y"))

import pyatspi  # noqa: E402

from atspi_client import find_window, wait_for, walk  # noqa: E402

# The texts are Japanese; the tests' locale may be plain C.
sys.stdin.reconfigure(encoding="utf-8")
sys.stdout.reconfigure(encoding="utf-8")


def find_label():
    window = find_window()
    if window is None:
        return None
    return next((node for node in walk(window) if node.getRole() == pyatspi.ROLE_LABEL), None)


def name_of(node):
    # The client library answers from a cache that only events keep
    # current; the question is what the program says now.
    node.clearCache()
    return node.name


label = wait_for(find_label, 30, "", required=False)
if label is None:
    print("none")
    sys.exit(1)
print("ready", name_of(label))

for line in sys.stdin:
    seconds, _, text = line.rstrip("\n").partition(" ")
    found = wait_for(lambda: name_of(label) == text, float(seconds), "", required=False)
    print("ok" if found else "timeout", name_of(label))
