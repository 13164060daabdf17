"""A test from outside as it runs and ends: Test, which drives and reads the
program's window over the X session, and run(), which runs a test's main and
tells on one line how it ended.

A failure raises Failure, and run() prints its reason on one line, then the
program's log, and leaves a screenshot of the display beside where ctest
runs the test. A fault of the test's own and an end by a signal from outside
are told the same way, the latter with where the test was at that moment."""

import collections
import os
import signal
import sys
import time
import traceback

from Xlib import error as xerror

from harness import HERE, TESTS, Failure
from harness.layout import Layout, ball_box, box_text, colour_count, dark_mask, label_digest
from harness.motion import Outline
from harness.program import Launcher, end_process
from harness.session import Session


class Still(collections.namedtuple("Still", "box at shot")):
    """The ball seen standing at BOX, the second of two looks at moment AT,
    which saw the window as SHOT."""

    def most_ticks(self, since):
        """The most ticks the 20 ms timer can have run from SINCE until this
        look. A late timer never fires twice to catch up, so at most one tick
        falls in each 20 ms; one more allows for the clock."""
        return int((self.at - since) * 1000) // 20 + 1


def painted(shot):
    """SHOT where it shows a drawn window, else None: a window not yet drawn
    shows the black root behind it, one colour."""
    return shot if colour_count(shot, 3) > 2 else None


def outline_of(shot):
    """The ball's outline, as offsets from its corner, in a picture of the
    window before the ball has moved: what following it along its path
    needs."""
    x0, y0 = Layout.PANEL.x + Layout.BALL_LEFT, Layout.PANEL.y + Layout.BALL_TOP
    ball = dark_mask(shot.crop((x0, y0, x0 + Layout.BALL_SIZE, y0 + Layout.BALL_SIZE)))
    return Outline([(i % Layout.BALL_SIZE, i // Layout.BALL_SIZE) for i, v in enumerate(ball.getdata()) if v])


FROM_COMMAND_LINE = object()


class Test(Session, Launcher):
    """One test from outside: the program's path from the command line, the
    scratch folder of the desktop it runs on, one X connection, and the
    program it started last."""

    def __init__(self, program=FROM_COMMAND_LINE, name=None):
        # A test run once for each of several cases names each run, so that
        # runs side by side leave failure screenshots of their own.
        self.name = name or os.path.splitext(os.path.basename(sys.argv[0]))[0]
        self.t0 = time.monotonic()
        if program is FROM_COMMAND_LINE:
            if len(sys.argv) < 2:
                raise Failure("usage: %s PATH-TO-bouncing-ball" % sys.argv[0])
            program = sys.argv[1]
        self.program = program
        if self.program is not None and not os.access(self.program, os.X_OK):
            raise Failure("%s is not an executable program" % self.program)
        tmp = os.environ.get("DESKTOP_TMP")
        if not tmp:
            raise Failure("no desktop to run on: start the test through tests/support/on_desktop.sh")
        self.failure_shot = os.path.join(os.getcwd(), self.name + "-failure.png")
        # Whether the screen was taken where the test failed.
        self.failure_shot_taken = False
        if os.path.exists(self.failure_shot):
            # A stale one from an earlier run would only mislead.
            os.remove(self.failure_shot)
        Launcher.__init__(self, tmp)
        Session.__init__(self)

    # ------------------------------------------------------------ reporting

    def fail(self, message):
        """Fails the test with the screen taken as it is now: a step's own
        clean-up (a program closed in a `finally`) would change it before the
        report could take it."""
        self.take_failure_shot()
        raise Failure(message)

    def take_failure_shot(self):
        if self.failure_shot_taken or self.display is None:
            return
        try:
            self.save_screen(self.failure_shot)
            self.failure_shot_taken = True
        except (Failure, xerror.XError, xerror.ConnectionClosedError, OSError):
            pass

    def log(self, message):
        t = time.monotonic() - self.t0
        print("[%s %d.%03ds] %s" % (self.name, int(t), int(t * 1000) % 1000, message), flush=True)

    def now(self):
        return time.monotonic()

    def shown_or_ended(self, app, seconds):
        """Whether APP mapped a window (then app.window) or ended within
        SECONDS."""
        def shown():
            if app.exited():
                return True
            windows = self.windows_of(app.pid)
            if windows:
                app.window = windows[0]
            return bool(windows)
        return self.wait_for(seconds, shown)

    def start_app(self, *args, program=None, env=None):
        """Starts the program with ARGS (on ENV where given, see
        environment()) and waits until its window is mapped, active, has the
        keyboard focus and has been drawn. Returns the run, which is
        self.app, with its window and the ball's outline as first drawn;
        self.client is then its client area as an absolute Rect."""
        app = self.launch([program or self.program, *args], env)
        if not self.shown_or_ended(app, 20):
            self.fail("the program showed no window within 20 s")
        if app.exited():
            self.fail("the program exited with code %d before showing a window" % app.returncode)
        if not self.wait_for(10, self.active_and_focused, app.window):
            self.fail("window %#x did not become active with the keyboard focus within 10 s" % app.window.id)
        self.read_geometry()
        shot = self.wait_for(10, lambda: painted(self.grab()))
        if not shot:
            self.fail("window %#x was not drawn within 10 s" % app.window.id)
        app.outline = outline_of(shot)
        return app

    def read_geometry(self):
        try:
            self.client = self.geometry(self.app.window)
        except xerror.XError as e:
            self.fail("cannot read the geometry of window %#x: %s" % (self.app.window.id, e))
        return self.client

    # ------------------------------------------------------------ pixels

    def grab(self):
        """The client area as it is on the screen now."""
        # A window that is gone would read as a black screen and mislead
        # every check after it; the program's end is the failure to tell.
        if self.app is not None and self.app.exited():
            self.fail("the program ended (exit code %d) while the test still looked at its window"
                      % self.app.returncode)
        return self.grab_root(self.client)

    def ball_now(self):
        """Where the ball is on the screen now."""
        return ball_box(self.grab())

    def ball_moved_from(self, box):
        return self.ball_now() != box

    def standing_still(self):
        """Two looks 200 ms apart, ten ticks of a running timer, see the same
        box: then that Still, else None."""
        before = self.ball_now()
        time.sleep(0.2)
        shot = self.grab()
        after = ball_box(shot)
        return Still(after, time.monotonic(), shot) if after == before else None

    def run_and_stop(self, speed, seconds, start):
        """One Start/Stop cycle from START, the box where the ball stands,
        letting it run for about SECONDS; returns the stop as (box, most
        ticks) for following the ball along its path."""
        since = self.now()
        self.click(*Layout.START.centre)
        if not self.wait_for(5, self.ball_moved_from, start):
            self.fail("speed %d: the ball did not move within 5 s of Start" % speed)
        time.sleep(seconds)
        self.click(*Layout.STOP.centre)
        still = self.wait_for(5, self.standing_still)
        if not still:
            self.fail("speed %d: the ball still moves 5 s after Stop" % speed)
        return still.box, still.most_ticks(since)

    def check_on_path(self, speed, stops):
        """The ball stands where its path at SPEED can have brought it
        through STOPS, each (box, most ticks) of one run, the last where it
        stands now."""
        ticks = self.app.outline.path_ticks(speed, stops)
        if not ticks:
            self.fail("speed %d: after the runs %s (box|most ticks) the ball is off its path"
                      % (speed, "; ".join("%s|%d" % (box_text(b), m) for b, m in stops)))
        self.log("speed %d: stopped at %s, at tick %s of the path"
                 % (speed, box_text(stops[-1][0]), " ".join(map(str, ticks))))

    def close_expecting_zero(self, seconds, context):
        """Clicks the close button and waits SECONDS for the program to end
        with exit code 0; CONTEXT begins the failure's reason."""
        self.click(*Layout.CLOSE.centre)
        rc = self.wait_exit(seconds)
        if rc is None:
            self.fail("%s, the program still runs %d s after Close" % (context, seconds))
        if rc != 0:
            self.fail("%s, the program ended with exit code %d, not 0" % (context, rc))

    def label_digest_now(self):
        return label_digest(self.grab())

    def label_changed_from(self, before):
        return self.label_digest_now() != before

    def pixels(self, *points):
        shot = self.grab()
        return [shot.getpixel(p) for p in points]

    # ------------------------------------------------------------ accessibility

    def speed_reader(self):
        """The speed's label and bar of the program started last, as a screen
        reader finds them on the accessibility bus."""
        # Imported here: the AT-SPI client takes longer to load than the
        # rest of the harness, and most tests never read the window so.
        from harness.atspi import SpeedReader
        return SpeedReader()


class Ended(BaseException):
    """A signal from outside ended the test: not an Exception, so that no
    test's own handler of errors can take it for one of its own."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def ended_by_signal(signum, _frame):
    raise Ended(signum)


# The signals with which a test is ended from outside: ctest's user's
# Ctrl-C, the launcher's trap, a closed terminal.
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def where_in_test(tb):
    """The innermost place of a traceback in a test's own files (neither
    this harness's nor a library's), as file:line in function; else the
    innermost place."""
    frames = traceback.extract_tb(tb)
    if not frames:
        return "before the test began"

    def in_a_test(frame):
        path = os.path.abspath(frame.filename)
        return path.startswith(TESTS + os.sep) and not path.startswith(HERE + os.sep)
    ours = [f for f in frames if in_a_test(f)] or frames
    frame = ours[-1]
    return "%s:%d in %s" % (os.path.basename(frame.filename), frame.lineno, frame.name)


def report(test, reason, details=""):
    """A failure's one-line reason, then the details and the program's logs,
    and a screenshot of the display as it is, beside where the test runs."""
    name = test.name if test else os.path.splitext(os.path.basename(sys.argv[0]))[0]
    print("FAIL [%s]: %s" % (name, reason), file=sys.stderr, flush=True)
    if details:
        sys.stderr.write(details)
    if test is None:
        return
    for app in test.apps:
        try:
            with open(app.log, errors="replace") as log:
                text = log.read()
        except OSError as e:
            text = "(the log cannot be read: %s)\n" % e
        if text:
            sys.stderr.write("--- app%d.log ---\n%s" % (app.run, text))
    test.take_failure_shot()
    if test.failure_shot_taken:
        print("[%s] the screen at the failure: %s" % (name, test.failure_shot), file=sys.stderr)


def run(main, program=FROM_COMMAND_LINE, name=None):
    """Runs a test: MAIN(test), and exits 0 when it passes and 1 when not,
    or 128 + N when signal N ended it. Every end prints one line saying how.
    Ends every program the test started, also when the test is ended."""
    for signum in ENDING_SIGNALS:
        signal.signal(signum, ended_by_signal)
    t0 = time.monotonic()
    test = None
    code = 1
    try:
        test = Test(program, name)
        main(test)
        test.log("PASS")
        code = 0
    except Failure as failure:
        report(test, str(failure))
    except Ended as ended:
        # A second signal must not cut the report and the clean-up short;
        # the launcher ends this process for sure if it takes too long.
        for signum in ENDING_SIGNALS:
            signal.signal(signum, signal.SIG_IGN)
        report(test, "ended by %s from outside after %.1f s, at %s"
               % (signal.Signals(ended.signum).name, time.monotonic() - t0, where_in_test(ended.__traceback__)),
               traceback.format_exc())
        code = 128 + ended.signum
    except BaseException as error:
        report(test, "the test itself broke: %s: %s" % (type(error).__name__, error), traceback.format_exc())
    finally:
        if test is not None:
            for app in test.apps:
                end_process(app.process)
    sys.exit(code)


def run_script(main):
    """Runs MAIN() of a test that drives nothing over X but reads the window
    over AT-SPI alone: exits 0 when it passes, and 1 with its reason on one
    line when it fails or breaks."""
    try:
        main()
    except Failure as failure:
        print("FAIL:", failure, flush=True)
        sys.exit(1)
    except Exception as error:
        print("FAIL: the test itself broke: %s: %s" % (type(error).__name__, error), flush=True)
        traceback.print_exc()
        sys.exit(1)
