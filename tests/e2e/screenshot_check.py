"""The harness's screenshot reader copies what the screen shows, or
fails: a picture of a pattern on the root window, taken by it and by
ImageMagick's import, must be the same bytes, also when freed memory is
overwritten at once (MALLOC_PERTURB_), which is how a read after a free
shows itself.

    screenshot_check.py            the check, on the display of on_desktop.sh
    screenshot_check.py --shots FOLDER
                                   half a second of screenshots into FOLDER,
                                   as the check runs them under each setting
"""

import os
import subprocess
import sys
import time

from harness import load_scaled
from harness.layout import Rect
from harness.runner import Test, run

AREA = Rect(10, 7, 83, 49)
# What each of the check's programs may take: each ends within a second on
# an idle machine, and took up to 4 s at a load of 27 on 8 cores, where
# the whole check with its desktop took 29 s. A program that never ends
# fails the check by its own line, well before ctest's limit.
STEP_S, STEP_MOST_S = 10.0, 40.0


def step(t, what, argv, **how):
    """Runs ARGV, which does WHAT, and returns its run; fails once it has
    taken longer than a loaded machine would let it take."""
    limit = load_scaled(STEP_S, STEP_MOST_S)
    try:
        return subprocess.run(argv, timeout=limit, **how)
    except subprocess.TimeoutExpired:
        t.fail("%s still ran after %.0f s (load %.1f)" % (what, limit, os.getloadavg()[0]))


def take_shots(folder):
    """Screenshots of AREA every 10 ms for half a second, each as raw RGB."""
    t = Test(program=None)
    start = time.monotonic()
    n = 0
    while time.monotonic() - start < 0.5:
        n += 1
        with open(os.path.join(folder, "shot-%d.rgb" % n), "wb") as out:
            out.write(t.grab_root(AREA).tobytes())
        time.sleep(0.01)
    print(n)


def main(t):
    # A pattern whose every row and column differ, so that a wrong stride or
    # a shifted row cannot copy the same picture.
    pattern = os.path.join(t.tmp, "pattern.png")
    if step(t, "convert, making the pattern", ["convert", "-size", "96x64", "gradient:red-blue", "(", "-size", "64x96",
                                                "gradient:black-lime", "-rotate", "90", ")", "-compose", "plus",
                                                "-composite", pattern]).returncode != 0:
        t.fail("convert could not make the pattern")
    # display exits with 1 even when it has set the background; what the
    # screen shows is checked below instead.
    step(t, "display, setting the root window's background", ["display", "-window", "root", pattern],
         stderr=subprocess.DEVNULL)
    expected_file = os.path.join(t.tmp, "expected.rgb")
    if step(t, "import, reading the screen", ["import", "-silent", "-window", "root", "-crop", repr(AREA), "+repage",
                                              "-depth", "8", "rgb:" + expected_file]).returncode != 0:
        t.fail("import cannot read the screen")
    with open(expected_file, "rb") as f:
        expected = f.read()
    if len({expected[i:i + 3] for i in range(0, len(expected), 3)}) <= 100:
        t.fail("the pattern did not reach the screen")

    for perturb in ["", "165"]:
        setting = " with MALLOC_PERTURB_=" + perturb if perturb else ""
        folder = os.path.join(t.tmp, "shots" + ("-perturbed" if perturb else ""))
        os.makedirs(folder)
        env = dict(os.environ, MALLOC_PERTURB_=perturb)
        done = step(t, "the screenshot reader" + setting,
                    [sys.executable, os.path.abspath(__file__), "--shots", folder],
                    env=env, stdout=subprocess.PIPE, text=True)
        if done.returncode != 0:
            t.fail("the screenshot reader failed" + setting)
        shots = int(done.stdout.split()[-1])
        if shots < 2:
            t.fail("the screenshot reader took %d screenshots in 0.5 s%s" % (shots, setting))
        for n in range(1, shots + 1):
            with open(os.path.join(folder, "shot-%d.rgb" % n), "rb") as f:
                if f.read() != expected:
                    t.fail("screenshot %d%s differs from the screen" % (n, setting))
        t.log("%d screenshots%s match the screen" % (shots, setting))


if len(sys.argv) == 3 and sys.argv[1] == "--shots":
    take_shots(sys.argv[2])
else:
    run(main, program=None)
