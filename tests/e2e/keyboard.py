"""The window worked from the keyboard alone: Start has the focus when it
opens; Tab walks Start, the close button, Stop, the selected colour item,
the scroll bar and back to Start; Space and Enter press the focused button;
the arrow keys move the colour selection and the scroll bar."""


from harness.layout import START_BOX, Layout, box_text, colour_near
from harness.runner import run

COLOUR_STEPS = [
    # key | the ball's colour after it
    ("Down", (0, 0, 0)),  # Black
    ("Right", (128, 0, 128)),  # Purple
    ("Up", (0, 0, 0)),  # Black
    ("Left", (255, 255, 255)),  # White
    ("Up", (255, 255, 0)),  # Yellow
]


def main(t):
    # Space right after the window opens presses Start.
    t.start_app()
    t.key("space")
    if not t.wait_for(5, t.ball_moved_from, START_BOX):
        t.fail("Space at the start did not set the ball moving")
    t.log("Space pressed Start, which had the focus")
    t.stop_app()

    # One walk around the whole tab chain. Any stop out of place sends a
    # later key to the wrong control, which the next check sees.
    t.start_app()
    t.key("Tab", "Tab", "Tab")  # Start -> close button -> Stop -> the selected item, White
    seen = []

    def ball_centre_is(rgb):
        seen[:] = t.pixels(Layout.ball_centre())
        return colour_near(seen[0], rgb)
    for key, rgb in COLOUR_STEPS:
        t.key(key)
        if not t.wait_for(5, ball_centre_is, rgb):
            t.fail("after %s in the colour group the ball is %s, not %s" % (key, seen[0], rgb))
    t.log("the arrow keys walked the colours to Yellow")

    t.key("Tab")  # the scroll bar
    before = t.label_digest_now()
    t.key("Right")  # one small step: speed 11
    if not t.wait_for(5, t.label_changed_from, before):
        t.fail("Right on the scroll bar did not change the speed's label")

    since = t.now()
    t.key("Tab", "space")  # back round to Start, which the Space presses
    if not t.wait_for(5, t.ball_moved_from, START_BOX):
        t.fail("Space after the scroll bar did not set the ball moving")
    t.key("Tab", "Tab", "Return")  # Start -> close button -> Stop, which Enter presses
    still = t.wait_for(5, t.standing_still)
    if not still:
        t.fail("Enter on Stop did not stop the ball")
    ticks = t.app.outline.path_ticks(11, [(still.box, still.most_ticks(since))])
    if not ticks:
        t.fail("the ball stopped at %s, which is on no tick of its path at speed 11" % box_text(still.box))
    t.log("Space started and Enter stopped the ball at %s, tick %s at speed 11"
          % (box_text(still.box), " ".join(map(str, ticks))))


run(main)
