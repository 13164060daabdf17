#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/.

Each seed is a case worth starting from; the layouts are described at the top
of StepBallFuzzer.cpp and FormTicksFuzzer.cpp. Run it again after changing a
layout, and commit what it writes.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
INT_MIN, INT_MAX = -(2**31), 2**31 - 1


def step(name, speed, dx, dy, field, ball_at, ball_size, folded=False, further=0):
    """flags, further ticks, then Speed, DirectionX, DirectionY, field w/h,
    ball left/top, ball w/h, each little-endian 32-bit."""
    values = [speed, dx, dy, *field, *ball_at, *ball_size]
    data = bytes([1 if folded else 0, further]) + b"".join(struct.pack("<i", v) for v in values)
    write("stepball", name, data)


def ticks(n):
    """Operation bytes for n ticks, 64 at most per byte."""
    out = b""
    while n > 0:
        chunk = min(n, 64)
        out += bytes([chunk - 1])
        n -= chunk
    return out


SPEED, START, STOP = 0x40, 0x80, 0xC0


def speed(value):
    return bytes([SPEED, value])


def form(name, data):
    write("form_ticks", name, data)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# The tick handler's own case: the stored field and ball.
FIELD, BALL = (337, 225), (25, 25)
step("stored-start-speed-10", 10, 1, 1, FIELD, (128, 32), BALL, further=60)
step("stored-start-speed-100", 100, 1, 1, FIELD, (128, 32), BALL, further=30)
step("speed-0-on-both-far-limits", 0, 1, 1, FIELD, (312, 200), BALL)
step("on-the-near-corner-heading-out", 7, -1, -1, FIELD, (0, 0), BALL)
step("overshoot-99-past-the-far-limit", 100, 1, 1, FIELD, (312 + 99, 200 + 99), BALL, further=5)
step("field-narrower-than-the-ball", 10, 1, -1, (20, 20), (3, 0), BALL, further=10)
step("field-as-wide-as-the-ball", 5, 1, 1, (25, 25), (0, 0), BALL, further=4)
step("positions-at-the-integer-ends", 100, 1, -1, FIELD, (INT_MAX, INT_MIN), BALL)
step("speed-and-directions-extreme", INT_MIN, INT_MAX, 0, FIELD, (128, 32), BALL)
step("sizes-at-the-integer-ends", 3, 1, 1, (INT_MIN, INT_MAX), (5, -5), (INT_MAX, INT_MIN))
step("folded-playing-field", 12345, 2, 3, (4000, 5000), (600, 700), (30, 40), folded=True, further=63)

# The window: the stored start at speed 10 and 100, speed changes in flight,
# stopping and starting again.
form("start-and-run-at-speed-10", bytes([START]) + ticks(60))
form("start-and-run-at-speed-100", speed(100) + bytes([START]) + ticks(40))
form("speed-0-then-on", bytes([START]) + speed(0) + ticks(5) + speed(37) + ticks(30))
form("fast-into-a-corner-then-slow", speed(100) + bytes([START]) + ticks(2) + speed(1) + ticks(120))
form("stop-and-start-again", bytes([START]) + ticks(10) + bytes([STOP]) + ticks(10) + bytes([START]) + ticks(10))
form("ticks-before-start", ticks(20) + speed(55) + bytes([START, START]) + ticks(64) + bytes([STOP, STOP]))
