#!/usr/bin/python3
"""Opens, runs and closes the program on Wayland.

Checks that it speaks Wayland (its window announces its title and app id to
the compositor), that Start makes the ball move (its place as the
accessibility tree reports it changes) and Stop halts it, and that the close
button ends it with exit code 0.
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi

from harness import load_scaled
from harness.atspi import controls, fail, find_window, wait_for
from harness.runner import run_script

# How long the program may take to end after its close button: see main().
CLOSE_S, CLOSE_MOST_S = 10.0, 60.0


def press(node):
    action = node.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    index = next((i for i, name in enumerate(names) if name in ("press", "click")), None)
    if index is None:
        fail("%s offers no press action: %s" % (node.name, names))
    action.doAction(index)


def ball_place(ball):
    extents = ball.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    return (extents.x, extents.y)


def main():
    log = tempfile.NamedTemporaryFile(prefix="bouncing-ball-wayland-", suffix=".log", delete=False)
    # The client side of the protocol, as the program speaks it.
    program = subprocess.Popen([sys.argv[1]], stderr=log, env=dict(os.environ, WAYLAND_DEBUG="client"))
    try:
        window = wait_for(15, find_window, what='the window "Form1" on the accessibility bus')
        nodes = controls(window)
        ball = nodes.get((pyatspi.ROLE_IMAGE, "ball"))
        if ball is None:
            fail("no ball in the tree")

        standing = ball_place(ball)
        time.sleep(0.3)
        if ball_place(ball) != standing:
            fail("the ball moved before Start")

        press(nodes[(pyatspi.ROLE_PUSH_BUTTON, "Start")])
        wait_for(5, lambda: ball_place(ball) != standing, what="the ball to move after Start")
        press(nodes[(pyatspi.ROLE_PUSH_BUTTON, "Stop")])

        # The press goes over the bus, and a tick may already be on its way.
        def still_for_a_while():
            before = ball_place(ball)
            time.sleep(0.3)
            return before if ball_place(ball) == before else None

        stopped = wait_for(5, still_for_a_while, what="the ball to stand still after Stop")
        print("ball moved from", standing, "and stopped at", stopped)

        # The program ends within a second of the press on an idle machine.
        # A sanitized build's end is slower, and most of it is the leak
        # check at exit: at a load of 17-21 on 8 cores it ended 0.9-1.8 s
        # after the press, and 0.27-0.34 s with the check turned off. Much
        # of the check is the symbolizer it starts to match the leaks of
        # the system's libraries against their suppressions (at a load of
        # 30-40, 5.0-7.2 s with it and 0.8-1.7 s without); at about 40 the
        # end took up to 14 s. That grows with the load, and so does the
        # limit, up to 60 s, so that a program that never ends still fails
        # by this test's own line before ctest's time limit for the whole
        # test.
        load = os.getloadavg()[0]
        limit = load_scaled(CLOSE_S, CLOSE_MOST_S, load=load)
        press(nodes[(pyatspi.ROLE_PUSH_BUTTON, "閉じる(C)")])
        closed_at = time.monotonic()
        try:
            code = program.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            fail("the program still runs %.0f s after pressing the close button (load %.1f)" % (limit, load))
        print("ended %.2f s after the close button (limit %.0f s)" % (time.monotonic() - closed_at, limit))
        if code != 0:
            fail("exit code %d after pressing the close button" % code)

        with open(log.name, encoding="utf-8", errors="replace") as f:
            protocol = f.read()
        for request in ('set_title("Form1")', 'set_app_id("bouncing-ball")'):
            if request not in protocol:
                fail("the program never sent %s over Wayland" % request)
        print("on Wayland: title and app id sent; closed with exit code 0")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        os.unlink(log.name)


run_script(main)
