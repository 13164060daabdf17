"""What pytest does for the tests from outside beside running them, as
harness.runner.run() does for the tests that are one script: the fixture
`t`, a Test on the desktop that on_desktop.sh made; every way a row ends
told on one line, a failure with its reason, the program's log and a
screenshot of the display; every program the row started ended, also when
a signal from outside ends it; and a skip told to ctest as one (exit code
77), never as a pass."""

import re
import signal
import time
import traceback

import pytest

from harness import Failure
from harness.runner import ENDING_SIGNALS, Ended, Test, ended_by_signal, report, where_in_test

SKIP_CODE = 77


def pytest_addoption(parser):
    parser.addoption("--program", help="the program under test, PATH-TO-bouncing-ball")
    parser.addoption("--probe", help="a table's probe of the program's start, where it has one")


def pytest_configure(config):
    config.ended_by = None
    for signum in ENDING_SIGNALS:
        signal.signal(signum, ended_by_signal)


def end_open_line(config):
    """pytest names the file on a line it leaves open for the row's outcome,
    and names it again after each phase; what the row and its launcher say
    must start lines of their own, one line an end."""
    reporter = config.pluginmanager.get_plugin("terminalreporter")
    if reporter is not None:
        reporter.ensure_newline()
        reporter._tw.flush()


@pytest.hookimpl(tryfirst=True)
def pytest_runtest_call(item):
    end_open_line(item.config)


def row_name(node):
    """The row's name for its messages and its failure screenshot: the
    file's, and the row's id where it is one of a table."""
    stem = node.path.stem
    callspec = getattr(node, "callspec", None)
    return stem + ("-" + re.sub(r"[^A-Za-z0-9._-]+", "-", callspec.id) if callspec else "")


@pytest.fixture
def t(request):
    # A row that starts no program of ours, as the harness's own check of
    # how tests end, names none.
    test = Test(request.config.getoption("--program"), row_name(request.node))
    request.node.harness_test = test
    yield test
    test.end_all()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    result = outcome.get_result()
    if call.when == "setup":
        item.started = time.monotonic()
    if not result.failed or call.excinfo is None:
        if result.passed and call.when == "call":
            test = getattr(item, "harness_test", None)
            if test is not None:
                test.log("PASS")
        return
    test = getattr(item, "harness_test", None)
    error = call.excinfo.value
    end_open_line(item.config)
    if isinstance(error, Failure):
        report(test, str(error))
    elif isinstance(error, AssertionError):
        report(test, str(error).splitlines()[0] if str(error) else "an assertion failed")
    elif isinstance(error, Ended):
        # A second signal must not cut the report and the clean-up short;
        # the launcher ends this process for sure if it takes too long.
        for signum in ENDING_SIGNALS:
            signal.signal(signum, signal.SIG_IGN)
        item.config.ended_by = error.signum
        report(test, "ended by %s from outside after %.1f s, at %s"
               % (signal.Signals(error.signum).name, time.monotonic() - getattr(item, "started", time.monotonic()),
                  where_in_test(call.excinfo.tb)),
               "".join(traceback.format_exception(error)))
    else:
        report(test, "the test itself broke: %s: %s" % (type(error).__name__, error),
               "".join(traceback.format_exception(error)))


def pytest_sessionfinish(session, exitstatus):
    """The exit code as run() gives it: 128 + N after signal N, and a row
    that skipped and failed nothing comes out as a skip."""
    if session.config.ended_by is not None:
        session.exitstatus = 128 + session.config.ended_by
        return
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    if exitstatus == 0 and reporter is not None and reporter.stats.get("skipped") and not reporter.stats.get("passed"):
        session.exitstatus = SKIP_CODE
