"""The harness's readers and checks reject what is wrong, not only accept
what is right: each is fed a made-up picture, path, server reply or
process that is wrong in one way, and must refuse it; and the defaults that
tests rely on without naming them are pinned. Every test from outside
trusts them, so a reader that accepts anything would let every such test
pass, and a memory reader that reads nothing would leave the soak's and the
flood's bounds unchecked. No display is needed; the screenshot reader's agreement with ImageMagick on a
real one is e2e.xgrab's.

    readers_check.py
"""

import os
import shutil
import subprocess
import tempfile
import time
import types
import unittest

from PIL import Image, ImageDraw
from Xlib import error as xerror

from harness import Failure, load_scaled, wait_for
from harness.layout import Layout, Rect, ball_box, colour_near, dark_mask, thumb
from harness.motion import START_STATE, Outline, tick
from harness.program import Launcher, idle_between, rss_kb, sanitized
from harness.runner import Test, painted
from harness.session import Session


def ring_outline():
    """A ball's outline as the program draws it, near enough: the ring of
    pixels of a 25-pixel circle."""
    size = Layout.BALL_SIZE
    c = (size - 1) / 2
    return Outline([(x, y) for y in range(size) for x in range(size)
                    if c - 1.5 <= ((x - c) ** 2 + (y - c) ** 2) ** 0.5 <= c + 0.5])


def box_after(outline, speed, ticks, state=START_STATE):
    """Where the outline shows after TICKS ticks at SPEED from STATE."""
    for _ in range(ticks):
        state = tick(state, speed)
    return outline.shown(state[0], state[1])


def shifted(box, dx, dy):
    return box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy


class PathTicks(unittest.TestCase):
    def setUp(self):
        self.outline = ring_outline()

    def test_a_stop_where_the_path_leads_is_on_it(self):
        for speed, ticks in [(1, 30), (5, 40), (11, 100), (100, 7)]:
            with self.subTest(speed=speed, ticks=ticks):
                found = self.outline.path_ticks(speed, [(box_after(self.outline, speed, ticks), ticks + 1)])
                self.assertIn(ticks, found)

    def test_a_stop_off_the_path_is_refused(self):
        # name | speed | ticks | the box seen instead of the one due
        cases = [
            ("a pixel too far right", 5, 40, lambda box: shifted(box, 1, 0)),
            ("a pixel too high", 5, 40, lambda box: shifted(box, 0, -1)),
            ("a pixel too far a tick, as at speed 6", 5, 40,
             lambda box: box_after(self.outline, 6, 40)),
            ("still at the stored place", 11, 20, lambda box: box_after(self.outline, 11, 0)),
        ]
        for name, speed, ticks, wrong in cases:
            with self.subTest(name):
                box = wrong(box_after(self.outline, speed, ticks))
                self.assertEqual(self.outline.path_ticks(speed, [(box, ticks + 1)]), [])

    def test_a_stop_further_than_the_run_can_go_is_refused(self):
        # At speed 5 the ball needs 40 ticks to get there; a run of at most
        # 30 ticks cannot have taken it so far.
        box = box_after(self.outline, 5, 40)
        self.assertEqual(self.outline.path_ticks(5, [(box, 30)]), [])
        self.assertIn(40, self.outline.path_ticks(5, [(box, 40)]))

    def test_a_second_run_goes_on_from_the_first(self):
        first = box_after(self.outline, 3, 50)
        # On from the first stop: 20 more ticks.
        self.assertIn(70, self.outline.path_ticks(3, [(first, 51), (box_after(self.outline, 3, 70), 21)]))
        # Back where the ball was before the first stop is no run on from it.
        self.assertEqual(self.outline.path_ticks(3, [(first, 51), (box_after(self.outline, 3, 20), 21)]), [])


class StubTest:
    """What Test.check_on_path uses of a test, without a display."""

    def __init__(self, outline):
        self.app = types.SimpleNamespace(outline=outline)
        self.logged = []

    def fail(self, message):
        raise Failure(message)

    def log(self, message):
        self.logged.append(message)


class CheckOnPath(unittest.TestCase):
    def test_refuses_a_ball_off_its_path_and_takes_one_on_it(self):
        outline = ring_outline()
        right = box_after(outline, 7, 60)
        # name | the box seen | must pass
        cases = [
            ("on its path", right, True),
            ("a pixel to the left", shifted(right, -1, 0), False),
            ("a pixel too far a tick, as at speed 8", box_after(outline, 8, 60), False),
        ]
        for name, box, passes in cases:
            with self.subTest(name):
                stub = StubTest(outline)
                if passes:
                    Test.check_on_path(stub, 7, [(box, 61)])
                    self.assertTrue(stub.logged)
                else:
                    with self.assertRaises(Failure):
                        Test.check_on_path(stub, 7, [(box, 61)])


class ColourNear(unittest.TestCase):
    def test_takes_only_a_colour_within_the_tolerance(self):
        red = (255, 0, 0)
        # name | the colour seen | tolerance | must be taken
        cases = [
            ("the same", (255, 0, 0), 8, True),
            ("off by the tolerance in every channel", (247, 8, 8), 8, True),
            ("off by one more in red", (246, 0, 0), 8, False),
            ("off by one more in green", (255, 9, 0), 8, False),
            ("off by one more in blue", (255, 0, 9), 8, False),
            ("the next item's colour", (0, 0, 255), 8, False),
            ("nothing read", None, 8, False),
            ("a wider tolerance", (215, 40, 0), 40, True),
            ("past the wider tolerance", (214, 0, 0), 40, False),
            # The tolerance that every test which names none relies on.
            ("off by 8 in every channel, by default", (247, 8, 8), None, True),
            ("off by 9 in red, by default", (246, 0, 0), None, False),
            ("off by 9 in blue, by default", (255, 0, 9), None, False),
        ]
        for name, seen, tolerance, taken in cases:
            with self.subTest(name):
                if tolerance is None:
                    self.assertEqual(colour_near(seen, red), taken)
                else:
                    self.assertEqual(colour_near(seen, red, tolerance), taken)


def field_shot(draw_in_field, background=(255, 255, 255)):
    """A client area of BACKGROUND with DRAW_IN_FIELD(draw, x0, y0) drawing
    in the field, whose corner is at X0,Y0."""
    shot = Image.new("RGB", (Layout.CLIENT_W, Layout.CLIENT_H), background)
    draw_in_field(ImageDraw.Draw(shot), Layout.PANEL.x, Layout.PANEL.y)
    return shot


class DarkPixels(unittest.TestCase):
    def test_the_mask_takes_only_pixels_dark_in_every_channel(self):
        # name | the pixel | whether it is dark
        cases = [
            ("black", (0, 0, 0), True),
            ("just dark in all three", (63, 63, 63), True),
            ("one step too light", (64, 64, 64), False),
            ("red too light", (64, 0, 0), False),
            ("green too light", (0, 64, 0), False),
            ("blue too light", (0, 0, 64), False),
            ("white", (255, 255, 255), False),
        ]
        for name, pixel, dark in cases:
            with self.subTest(name):
                image = Image.new("RGB", (3, 1), (255, 255, 255))
                image.putpixel((1, 0), pixel)
                self.assertEqual(list(dark_mask(image).getdata()), [0, 255 if dark else 0, 0])

    def test_the_ball_box_is_the_dark_outline_inside_the_field(self):
        def ring_at(left, top, colour=(0, 0, 0)):
            return lambda draw, x0, y0: draw.ellipse(
                [x0 + left, y0 + top, x0 + left + Layout.BALL_SIZE - 1, y0 + top + Layout.BALL_SIZE - 1],
                outline=colour)
        w, h = Layout.PANEL.w, Layout.PANEL.h
        # name | what is drawn | the box the reader must give
        cases = [
            ("at the stored place", ring_at(128, 32), (128, 32, 152, 56)),
            ("in the top left corner", ring_at(0, 0), (0, 0, 24, 24)),
            ("cut off by the right edge", ring_at(w - 10, 50), (w - 10, 50, w - 1, 74)),
            # A square's lowest rows are as wide as its box, a ring's not.
            ("a square cut off by the bottom edge", lambda draw, x0, y0: draw.rectangle(
                [x0 + 60, y0 + h - 5, x0 + 84, y0 + h + 19], outline=(0, 0, 0)), (60, h - 5, 84, h - 1)),
            ("no ball", lambda draw, x0, y0: None, None),
            ("a grey ring, too light", ring_at(128, 32, (90, 90, 90)), None),
            # Black outside the field, as the frame's edge is, is no ball.
            ("black only outside the field", lambda draw, x0, y0: draw.rectangle(
                [0, 0, x0 - 1, y0 - 1], fill=(0, 0, 0)), None),
        ]
        for name, drawing, expected in cases:
            with self.subTest(name):
                self.assertEqual(ball_box(field_shot(drawing)), expected)


class Painted(unittest.TestCase):
    def test_a_window_not_yet_drawn_is_no_picture(self):
        # name | the picture | whether it shows a drawn window
        cases = [
            ("the black root behind it", Image.new("RGB", (40, 30)), False),
            ("one colour", Image.new("RGB", (40, 30), (212, 208, 200)), False),
            ("a drawn window", field_shot(lambda draw, x0, y0: draw.ellipse(
                [x0 + 128, y0 + 32, x0 + 152, y0 + 56], outline=(0, 0, 0), fill=(255, 0, 0)),
                background=(212, 208, 200)), True),
        ]
        for name, shot, drawn in cases:
            with self.subTest(name):
                self.assertIs(painted(shot), shot if drawn else None)


class WaitFor(unittest.TestCase):
    def test_gives_the_first_true_value_and_waits_out_a_false_one(self):
        looks = iter([0, None, "", "seen", "later"])
        self.assertEqual(wait_for(5, lambda: next(looks)), "seen")
        self.assertEqual(wait_for(5, lambda a, b: a + b, 2, 3), 5)
        began = time.monotonic()
        self.assertIs(wait_for(0.3, lambda: False), False)
        self.assertGreaterEqual(time.monotonic() - began, 0.3)

    def test_says_what_never_came(self):
        with self.assertRaisesRegex(Failure, "^timed out waiting for the ball to move$"):
            wait_for(0.1, lambda: None, what="the ball to move")


class LoadScaled(unittest.TestCase):
    def test_grows_with_the_load_up_to_its_most(self):
        # name | load | cores | the limit of 10 s, at most 40 s
        cases = [
            ("an idle machine", 0.0, 8, 10.0),
            ("half the cores busy", 4.0, 8, 10.0),
            ("one a core", 8.0, 8, 20.0),
            ("two a core", 16.0, 8, 40.0),
            ("far beyond", 400.0, 8, 40.0),
            ("one core, busy", 1.5, 1, 30.0),
        ]
        for name, load, cores, limit in cases:
            with self.subTest(name):
                self.assertAlmostEqual(load_scaled(10.0, 40.0, load=load, cores=cores), limit)


class Processes(unittest.TestCase):
    def test_idle_allows_one_clock_tick_and_no_more(self):
        # name | ticks before | ticks after | idle
        cases = [
            ("no time used", 100, 100, True),
            ("one tick, where the count fell", 100, 101, True),
            ("two ticks", 100, 102, False),
            ("busy", 100, 130, False),
            ("not read before", None, 100, False),
            ("not read after", 100, None, False),
        ]
        for name, before, after, idle in cases:
            with self.subTest(name):
                self.assertEqual(idle_between(before, after), idle)

    def test_a_busy_program_is_not_idle(self):
        # name | the program | whether it is idle
        cases = [
            ("asleep", ["sleep", "30"], True),
            ("spinning", ["/usr/bin/python3", "-c", "while True: pass"], False),
        ]
        for name, argv, idle in cases:
            with self.subTest(name):
                process = subprocess.Popen(argv)
                try:
                    # A child that has only just started may still be busy
                    # loading; what it does after that is the case.
                    time.sleep(0.3)
                    self.assertEqual(Launcher.idle(types.SimpleNamespace(app=process)), idle)
                finally:
                    process.kill()
                    process.wait()

    def test_resident_memory_follows_what_a_process_touches(self):
        before = rss_kb(os.getpid())
        held = bytearray(b"\x01") * (64 << 20)
        after = rss_kb(os.getpid())
        self.assertGreater(after - before, 60 * 1024, "64 MiB written, resident memory %d -> %d KiB" % (before, after))
        del held
        self.assertIsNone(rss_kb(2 ** 22 + 1))

    def test_tells_a_build_with_address_sanitizer_from_one_without(self):
        compiler = shutil.which("g++")
        self.assertIsNotNone(compiler, "g++, with which the project is built, is not installed")
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "main.cpp")
            with open(source, "w") as f:
                f.write("int main() { return 0; }\n")
            # name | compiler flags | sanitized
            cases = [("built plainly", [], False), ("built with AddressSanitizer", ["-fsanitize=address"], True)]
            for name, flags, expected in cases:
                with self.subTest(name):
                    program = os.path.join(folder, name.replace(" ", "-"))
                    subprocess.run([compiler, *flags, "-o", program, source], check=True)
                    self.assertEqual(sanitized(program), expected)


def bar_shot(runs):
    """A client area, white, with the groove's bottom row black over each
    (left, right) of RUNS, inclusive, and the arrows' black lower edges."""
    shot = Image.new("RGB", (Layout.CLIENT_W, Layout.CLIENT_H), (255, 255, 255))
    draw = ImageDraw.Draw(shot)
    bottom = Layout.BAR.y + Layout.BAR.h - 1
    bar = Layout.BAR
    draw.line([(bar.x, bottom), (bar.x + Layout.BAR_ARROW - 1, bottom)], fill=(0, 0, 0))
    draw.line([(bar.x + bar.w - Layout.BAR_ARROW, bottom), (bar.x + bar.w - 1, bottom)], fill=(0, 0, 0))
    for left, right in runs:
        draw.line([(left, bottom), (right, bottom)], fill=(0, 0, 0))
    return shot


class Thumb(unittest.TestCase):
    def test_reads_one_whole_run_in_the_groove_and_refuses_a_broken_one(self):
        g = Layout.GROOVE
        middle = Layout.thumb_centre_x(50)
        at = (middle - Layout.THUMB_W // 2, middle + Layout.THUMB_W // 2)
        # name | black runs | what the reader must give
        cases = [
            ("a thumb in the middle", [at], at),
            ("a thumb at the left end", [(g.x, g.x + Layout.THUMB_W - 1)], (g.x, g.x + Layout.THUMB_W - 1)),
            ("a thumb at the right end", [(g.x + g.w - Layout.THUMB_W, g.x + g.w - 1)],
             (g.x + g.w - Layout.THUMB_W, g.x + g.w - 1)),
            ("no thumb", [], None),
            ("a thumb broken by a gap", [(at[0], at[0] + 5), (at[0] + 7, at[1])], None),
            ("two thumbs", [(g.x + 10, g.x + 22), (g.x + 80, g.x + 92)], None),
        ]
        for name, runs, expected in cases:
            with self.subTest(name):
                self.assertEqual(thumb(bar_shot(runs)), expected)


class Reply:
    def __init__(self, depth, data):
        self.depth, self.data = depth, data


class Root:
    def __init__(self, reply=None, error=None):
        self.reply, self.error = reply, error

    def get_image(self, x, y, w, h, format_, plane_mask):
        if self.error:
            raise self.error
        return self.reply


class StubDisplay:
    def __init__(self, root):
        self.root = root


class GrabRoot(unittest.TestCase):
    RECT = Rect(10, 20, 3, 2)

    def grab(self, root):
        return Session.grab_root(StubDisplay(root), self.RECT)

    def test_reads_blue_green_red_pixels_in_order(self):
        # Six pixels as the server sends them, blue, green, red, padding.
        pixels = [(1, 2, 3), (4, 5, 6), (7, 8, 9), (10, 11, 12), (13, 14, 15), (16, 17, 18)]
        data = b"".join(bytes([b, g, r, 0xEE]) for r, g, b in pixels)
        image = self.grab(Root(Reply(24, data)))
        self.assertEqual(image.size, (3, 2))
        self.assertEqual(list(image.getdata()), pixels)

    def test_refuses_a_reply_that_is_not_the_picture_asked_for(self):
        whole = bytes(3 * 2 * 4)
        # name | the server's reply, or the error it raises
        cases = [
            ("a pixel short", Root(Reply(24, whole[:-4]))),
            ("a pixel too many", Root(Reply(24, whole + bytes(4)))),
            ("a row short", Root(Reply(24, whole[:3 * 4]))),
            ("nothing at all", Root(Reply(24, b""))),
            ("another depth", Root(Reply(32, whole))),
            ("the server's error", Root(error=xerror.BadMatch(None, bytes(32)))),
        ]
        for name, root in cases:
            with self.subTest(name):
                with self.assertRaises(Failure):
                    self.grab(root)


if __name__ == "__main__":
    unittest.main(verbosity=2)
