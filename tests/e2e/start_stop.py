"""Start sets the ball moving and Stop holds it; each time it stands still it
must be where the motion rule puts it after some number of ticks, at the
speed chosen with the scroll bar before Start. A second Start goes on from
there with the same directions, so it lands further along the same path."""


from harness.layout import START_BOX, Layout
from harness.runner import run

CASES = [
    # speed | a click that sets it before Start (client coordinates), if any
    (10, None),
    (11, Layout.RIGHT_ARROW),  # the scroll bar's right arrow: one small step
    (20, (300, Layout.BAR_MIDDLE_Y)),  # the bar's trough right of the thumb: one large step
]


def run_and_stop(t, speed, stops):
    """One Start/Stop cycle from where the ball stands; adds the stop to STOPS."""
    # Letting it run a while is the point: long enough to bounce off the
    # bottom edge at least once, which takes 17 ticks at speed 10.
    stop = t.run_and_stop(speed, 0.4, stops[-1][0] if stops else START_BOX)
    if stop[0] is None:
        t.fail("speed %d: the stopped ball is nowhere to be seen in the field" % speed)
    stops.append(stop)
    t.check_on_path(speed, stops)


def main(t):
    for speed, click in CASES:
        t.start_app()
        if click is not None:
            before = t.label_digest_now()
            t.click(*click)
            if not t.wait_for(5, t.label_changed_from, before):
                t.fail("speed %d: the speed's label did not change after clicking the scroll bar at %d,%d"
                       % ((speed,) + click))
        stops = []
        run_and_stop(t, speed, stops)
        run_and_stop(t, speed, stops)
        t.stop_app()


run(main)
