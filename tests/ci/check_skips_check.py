""".ci/check-skips fails on a skip it does not expect, and on results it
cannot read, and passes a run with no skip or only expected ones: each
case is a small JUnit file as ctest writes it.

    check_skips_check.py PATH-TO-check-skips
"""

import contextlib
import io
import os
import sys
import tempfile
import types
import unittest

SCRIPT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None


def load():
    """The script's functions and table, without running it."""
    with open(SCRIPT) as f:
        code = compile(f.read(), SCRIPT, "exec")
    module = types.ModuleType("check_skips")
    exec(code, module.__dict__)
    return module


def junit(*cases):
    """A JUnit file of CASES, each (name, status), status as ctest writes it."""
    body = "".join('<testcase name="%s" classname="%s" time="0.1" status="%s">%s</testcase>\n'
                   % (name, name, status, '<skipped message="SKIP_RETURN_CODE=77"/>' if status == "notrun" else "")
                   for name, status in cases)
    return '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="x" tests="%d">\n%s</testsuite>\n' % (
        len(cases), body)


class CheckSkips(unittest.TestCase):
    def setUp(self):
        self.module = load()
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def run_on(self, name, text):
        # A file of its own for each case, so that none reads another's.
        path = os.path.join(self.folder.name, name.replace(" ", "-") + ".xml")
        if text is not None:
            with open(path, "w") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            try:
                code = self.module.main([path])
            except SystemExit as e:
                code = e.code if isinstance(e.code, int) else 1
        return code, out.getvalue()

    def test_each_run(self):
        # name | the results | expected skips | whether it must pass
        cases = [
            ("every test passed", junit(("a", "run"), ("b", "run")), [], True),
            ("a failure is not its business", junit(("a", "fail")), [], True),
            ("a skip nobody expects", junit(("a", "run"), ("widget.TwoScreens", "notrun")), [], False),
            ("a skip expected here", junit(("widget.TwoScreens", "notrun")),
             [(r"widget\.TwoScreens", lambda: True, "why")], True),
            ("a skip expected only elsewhere", junit(("widget.TwoScreens", "notrun")),
             [(r"widget\.TwoScreens", lambda: False, "why")], False),
            ("a pattern matching only part of the name", junit(("widget.TwoScreensToo", "notrun")),
             [(r"widget\.TwoScreens", lambda: True, "why")], False),
            ("no results at all", None, [], False),
            ("results that are not JUnit", "not xml", [], False),
            ("results with no test", junit(), [], False),
        ]
        for name, text, expected, passes in cases:
            with self.subTest(name):
                self.module.EXPECTED = expected
                code, out = self.run_on(name, text)
                self.assertEqual(code == 0, passes, out)
                if name == "a skip nobody expects":
                    self.assertIn("widget.TwoScreens", out)


if __name__ == "__main__":
    if SCRIPT is None:
        sys.exit("usage: check_skips_check.py PATH-TO-check-skips")
    unittest.main(verbosity=2)
