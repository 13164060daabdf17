"""The ball's motion rule, and the searches that tell where along its path
the ball can stand after runs the tests watched only at their ends."""

from harness.layout import Layout


def step(position, direction, speed, limit):
    """One tick of the motion rule on one axis: at or past the far limit the
    direction turns back, at or before zero it turns forward, then the
    position moves by direction times speed."""
    if position >= limit:
        direction = -1
    if position <= 0:
        direction = 1
    return position + direction * speed, direction


LIMIT_X = Layout.PANEL.w - Layout.BALL_SIZE
LIMIT_Y = Layout.PANEL.h - Layout.BALL_SIZE


def tick(state, speed):
    """One tick on both axes of a state (x, y, dx, dy) in field coordinates."""
    x, y, dx, dy = state
    x, dx = step(x, dx, speed, LIMIT_X)
    y, dy = step(y, dy, speed, LIMIT_Y)
    return x, y, dx, dy


START_STATE = (Layout.BALL_LEFT, Layout.BALL_TOP, 1, 1)


class Outline:
    """The ball's outline as the program drew it at the stored place, as
    offsets from its corner. Where the field's edge cuts the ball off, the
    box seen is that of the outline's pixels that stay inside; a circle cut
    off at its left or right side is also lower than a whole one, by how much
    depending on its drawing, so the boxes are worked out from these pixels."""

    def __init__(self, offsets):
        self.offsets = offsets
        # The searches ask for the same few places again and again.
        self.boxes = {}

    def shown(self, px, py):
        """The box of the outline inside the field with the corner at PX,PY."""
        box = self.boxes.get((px, py), False)
        if box is False:
            w, h = Layout.PANEL.w, Layout.PANEL.h
            inside = [(px + ox, py + oy) for ox, oy in self.offsets if 0 <= px + ox < w and 0 <= py + oy < h]
            box = None
            if inside:
                xs, ys = [x for x, _ in inside], [y for _, y in inside]
                box = (min(xs), min(ys), max(xs), max(ys))
            self.boxes[(px, py)] = box
        return box

    def path_ticks(self, speed, stops, ticks=2000):
        """Where along its path from the stored place the ball can be after
        runs that each ended with it standing still. Each stop is (box, most
        ticks the run can have taken). Returns the ticks (0 = the stored
        place) at which the last box fits the whole sequence; none when no
        tick among the first TICKS does.

        Positions alone recur along the path with other directions, so only
        a tick within the most ticks of a possible tick of the run before
        counts: that is what shows a second run going on the way the first
        one went."""
        boxes = []
        state = START_STATE
        for _ in range(ticks + 1):
            boxes.append(self.shown(state[0], state[1]))
            state = tick(state, speed)
        possible = {0}
        for box, most in stops:
            possible = {t for t in range(1, ticks + 1)
                        if boxes[t] == box and any(c < t <= c + most for c in possible)}
        return sorted(possible)

    def path_boxes(self, speed, ticks=2000):
        """Every box the ball shows along its path from the stored place at
        SPEED; the path repeats long before 2000 ticks at any speed."""
        boxes = set()
        state = START_STATE
        for _ in range(ticks + 1):
            boxes.add(self.shown(state[0], state[1]))
            state = tick(state, speed)
        return boxes

    def track(self, anchor, runs):
        """Where the ball can be after runs that each ended with it standing
        still, from a box ANCHOR where it was seen standing still but whose
        directions are not known, as after input the test did not follow.
        Each run is (speed, box, fewest ticks, most ticks). Every place whose
        outline shows as ANCHOR, with each pair of directions, is a start;
        each run keeps the states from which the rule reaches its box within
        its ticks. Returns (ticks of the last run, left, top) for each state
        that fits the whole sequence."""
        size = Layout.BALL_SIZE
        states = {(px, py, dx, dy)
                  for px in range(anchor[2] - size + 1, anchor[0] + 1)
                  for py in range(anchor[3] - size + 1, anchor[1] + 1)
                  if self.shown(px, py) == anchor
                  for dx in (-1, 1) for dy in (-1, 1)}
        last_ticks = {}
        for speed, box, fewest, most in runs:
            last_ticks = {}
            for state in states:
                for t in range(most + 1):
                    if t >= fewest and self.shown(state[0], state[1]) == box:
                        last_ticks.setdefault(state, set()).add(t)
                    state = tick(state, speed)
            states = set(last_ticks)
        return sorted((t, s[0], s[1]) for s, ts in last_ticks.items() for t in ts)
