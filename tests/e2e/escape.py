"""Escape does nothing, whichever button has the focus and whether the ball
stands or runs: the window stays open and the ball keeps its state."""


from harness.layout import START_BOX, Layout, box_text, digest
from harness.runner import run

CASES = [
    # where the focus is | the button that has it | the ball's state | keys that get there first
    ("Start", Layout.START, "stopped", []),
    ("close button", Layout.CLOSE, "stopped", ["Tab"]),
    ("Stop", Layout.STOP, "running", ["Tab", "Tab"]),
]


def main(t):
    for focus, button, state, keys in CASES:
        app = t.start_app()
        if state == "running":
            t.click(*Layout.START.centre)
            if not t.wait_for(5, t.ball_moved_from, START_BOX):
                t.fail("%s, %s: the ball did not move after Start" % (focus, state))
        look = digest(t.grab(), button)
        if keys:
            # The button's look changes as it takes the focus frame.
            t.key(*keys)
            if not t.wait_for(5, lambda: digest(t.grab(), button) != look):
                t.fail("%s, %s: %s did not bring the focus to the %s" % (focus, state, " ".join(keys), focus))
            look = digest(t.grab(), button)
        # A Tab after the Escape takes the focus frame off the button: once
        # that shows, the program has handled the Escape that came before.
        t.key("Escape", "Tab")
        t.wait_for(5, lambda: app.exited() or digest(t.grab_root(t.client), button) != look)
        if app.exited() or not t.viewable(app.window):
            t.fail("%s, %s: Escape closed the window (exit code %s)" % (focus, state, app.returncode))
        if state == "running":
            if not t.wait_for(5, t.ball_moved_from, t.ball_now()):
                t.fail("%s, %s: the ball stopped after Escape" % (focus, state))
        # Standing still for ten ticks, where it stood.
        else:
            still = t.standing_still()
            if not still or still.box != START_BOX:
                t.fail("%s, %s: the ball moved after Escape, to %s"
                       % (focus, state, box_text(still.box if still else t.ball_now())))
        t.log("%s, %s: Escape changed nothing" % (focus, state))
        t.stop_app()


run(main)
