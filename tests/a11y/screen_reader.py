#!/usr/bin/python3
"""Reads the running program as a screen reader does, over AT-SPI.

Starts the program, finds its window on the accessibility bus, checks every
control's role, name, state and value, moves the speed through the scroll
bar's value interface and waits for the label's name-changed event, then
presses the close button through its action and expects exit code 0.
"""

import subprocess
import sys

import pyatspi

from harness.atspi import controls, fail, find_window, fresh_state, role_names, wait_for
from harness.runner import run_script


def main():
    program = subprocess.Popen([sys.argv[1]])
    try:
        window = wait_for(15, find_window, what='the window "Form1" on the accessibility bus')
        if window.getRole() not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW):
            fail("the window's role is " + window.getRoleName())

        expected = [
            (pyatspi.ROLE_PUSH_BUTTON, "Start"),
            (pyatspi.ROLE_PUSH_BUTTON, "Stop"),
            (pyatspi.ROLE_PUSH_BUTTON, "閉じる(C)"),
            (pyatspi.ROLE_SCROLL_BAR, "speed"),
            (pyatspi.ROLE_LABEL, "速さ＝10"),
            (pyatspi.ROLE_PANEL, "field"),
            (pyatspi.ROLE_IMAGE, "ball"),
        ] + [(pyatspi.ROLE_RADIO_BUTTON, name) for name in
             ("Red", "Blue", "Green", "Yellow", "White", "Black", "Purple", "Lime")]
        found = wait_for(10, lambda: (lambda c: c if all(k in c for k in expected) else None)(controls(window)),
                         what="every control in the tree")
        print("tree:", role_names(found))

        checked = [name for (role, name), node in found.items()
                   if role == pyatspi.ROLE_RADIO_BUTTON and node.getState().contains(pyatspi.STATE_CHECKED)]
        if checked != ["White"]:
            fail("checked colour items: %s" % checked)
        # The focus starts on Start once the window is active. A window manager
        # under load may map the window without activating it; then it is
        # activated as a user's click would.
        if not wait_for(3, lambda: fresh_state(window).contains(pyatspi.STATE_ACTIVE)):
            subprocess.run(["xdotool", "search", "--sync", "--name", "^Form1$", "windowactivate"], check=False)
        start = found[(pyatspi.ROLE_PUSH_BUTTON, "Start")]
        wait_for(10, lambda: fresh_state(start).contains(pyatspi.STATE_FOCUSED), what="Start to have the focus")
        if found[(pyatspi.ROLE_IMAGE, "ball")].getState().contains(pyatspi.STATE_FOCUSABLE):
            fail("the ball claims it can take the focus")

        bar = found[(pyatspi.ROLE_SCROLL_BAR, "speed")].queryValue()
        if (bar.minimumValue, bar.maximumValue, bar.currentValue) != (0, 100, 10):
            fail("speed bar range and value: %s %s %s" % (bar.minimumValue, bar.maximumValue, bar.currentValue))

        # A screen reader hears the new speed from the label's name change.
        heard = []
        pyatspi.Registry.registerEventListener(
            lambda event: heard.append(event.source.name), "object:property-change:accessible-name")
        bar.currentValue = 42
        wait_for(10, lambda: "速さ＝42" in heard, what="the label announcing 速さ＝42")
        print("heard:", heard)

        close = found[(pyatspi.ROLE_PUSH_BUTTON, "閉じる(C)")].queryAction()
        names = [close.getName(i) for i in range(close.nActions)]
        press = next((i for i, name in enumerate(names) if name.lower() in ("press", "click")), None)
        if press is None:
            fail("the close button offers no press action: %s" % names)
        close.doAction(press)
        code = program.wait(timeout=10)
        if code != 0:
            fail("exit code %d after pressing the close button" % code)
        print("closed through its action with exit code 0")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


run_script(main)
