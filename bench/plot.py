#!/usr/bin/python3
"""Draws the tick intervals of a benchmark run as one picture, with gnuplot.

    bench/plot.py RESULTS.json [PICTURE.png]

RESULTS.json is what bench/driver.py leaves (build-bench/bench-results.json); the
picture goes beside it, with the same name ending in .png, unless another is
named. Above: the distribution of the intervals between ticks on the
virtual display, for bouncing-ball, the baseline and the machine's wake-up
floor, all runs of each pooled, on one axis. Below: bouncing-ball's
intervals over the time of its run, for the run whose 99th percentile of
jitter is the median of its runs, the run that the table's figure stands for.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

BIN_MS = 0.05  # width of one bar of the distribution
PERIOD_MS = 20.0
GOAL_MS = 1.0  # the jitter goal: p99 within 1 ms of the period
# The lower end of the distribution's axis (%), below one interval in a
# run of 20 s, and where an empty bin is drawn, further below.
AXIS_SHARE = 0.05
EMPTY_SHARE = 1e-6


def fail(message):
    print(f"bench/plot.py: {message}", file=sys.stderr)
    sys.exit(1)


def percentile(values, p):
    """Nearest-rank percentile, as the driver computes it."""
    ordered = sorted(values)
    rank = max(1, min(len(ordered), int(-(-p * len(ordered) // 100))))
    return ordered[rank - 1]


def histogram(intervals, low, high):
    """Share of the intervals (%) in each bin from low to high ms, as lines of
    'centre share'. A logarithmic axis has no place for zero, and gnuplot
    would join the bins on either side of a left-out one, so an empty bin
    gets EMPTY_SHARE, below the axis, where its line is cut off. Intervals
    outside the range count in the outermost bins, so that none is lost from
    sight."""
    bins = int(round((high - low) / BIN_MS))
    counts = [0] * bins
    for value in intervals:
        counts[min(bins - 1, max(0, int((value - low) / BIN_MS)))] += 1
    lines = []
    for i, count in enumerate(counts):
        share = 100.0 * count / len(intervals) if count else EMPTY_SHARE
        lines.append(f"{low + (i + 0.5) * BIN_MS:.4f} {share:.6g}")
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) not in (2, 3):
        fail("usage: bench/plot.py RESULTS.json [PICTURE.png]")
    results = sys.argv[1]
    picture = sys.argv[2] if len(sys.argv) == 3 else os.path.splitext(results)[0] + ".png"
    if shutil.which("gnuplot") is None:
        fail("gnuplot is not installed; 'make bench' installs it (gnuplot-nox)")
    try:
        with open(results) as f:
            raw = json.load(f)
    except (OSError, ValueError) as error:
        fail(f"cannot read {results}: {error}")
    try:
        runs = {key: raw["ticks"]["xcb"][key] for key in ("real", "base")}
        series = {key: [i for run in runs[key] for i in run["intervals_ms"]] for key in runs}
        series["floor"] = [i for run in raw["floor"] for i in run["intervals_ms"]]
    except KeyError:
        fail(f"{results} holds no tick intervals; it comes from an older driver, run 'make bench' again")
    if not all(series.values()):
        fail(f"{results} has a series without intervals")

    # One range for all three, symmetric about the period and wide enough
    # for the farthest interval, in whole milliseconds.
    reach = max(abs(i - PERIOD_MS) for values in series.values() for i in values)
    half = max(2, int(reach) + 1)
    low, high = PERIOD_MS - half, PERIOD_MS + half

    # The run of bouncing-ball that the table's median p99 stands for.
    ordered = sorted(runs["real"], key=lambda run: run["jitter_p99"])
    shown = ordered[(len(ordered) - 1) // 2]
    position = runs["real"].index(shown) + 1

    count = len(runs["real"])
    runs_of_each = (f"{count} run{'' if count == 1 else 's'} of each program and {len(raw['floor'])} "
                    "of the wake-up floor")

    def label(name, values):
        jitter = [abs(i - PERIOD_MS) for i in values]
        return (f"{name}: jitter p50 {percentile(jitter, 50):.3f}, p99 {percentile(jitter, 99):.3f}, "
                f"max {max(jitter):.3f} ms ({len(values)} intervals)")

    with tempfile.TemporaryDirectory(prefix="bouncing-ball-plot.") as tmp:
        names = {"real": "bouncing-ball", "base": "baseline", "floor": "wake-up floor"}
        for key, values in series.items():
            with open(f"{tmp}/{key}.dat", "w") as f:
                f.write(histogram(values, low, high))
        with open(f"{tmp}/time.dat", "w") as f:
            elapsed = 0.0
            for interval in shown["intervals_ms"]:
                elapsed += interval / 1000.0
                f.write(f"{elapsed:.6f} {interval:.6f}\n")

        machine = raw.get("machine", {})
        load = raw.get("load", {})
        script = f"""
set terminal pngcairo size 960,820 font "Sans,10"
set output "{picture}"
set multiplot layout 2,1 title "Tick intervals on the virtual display (Xvfb): {machine.get('nproc', '?')} cores, \\
load average {load.get('start', '?')} at the start" font "Sans,11"
set grid
set key top left Left reverse box opaque
set title "Distribution of the intervals between ticks: {runs_of_each}, pooled"
set xlabel "interval between ticks (ms), in bins of {BIN_MS:g} ms"
set ylabel "share of intervals (%)"
set logscale y
set format y "%g"
set xrange [{low}:{high}]
set yrange [{AXIS_SHARE:g}:200]
set arrow from {PERIOD_MS},graph 0 to {PERIOD_MS},graph 1 nohead dashtype 2 lc "gray40"
plot "{tmp}/real.dat" using 1:2 with histeps lw 2 lc "#c0392b" title "{label(names['real'], series['real'])}", \\
     "{tmp}/base.dat" using 1:2 with histeps lw 2 lc "#2e6fb5" title "{label(names['base'], series['base'])}", \\
     "{tmp}/floor.dat" using 1:2 with histeps lw 1.5 dashtype (4,3) lc "#444444" \\
        title "{label(names['floor'], series['floor'])}"
unset arrow
unset logscale y
set title "bouncing-ball: every interval over the run (run {position} of {len(runs['real'])}, \\
the one with the median p99)"
set xlabel "time since the first tick (s)"
set ylabel "interval (ms)"
set xrange [0:*]
set autoscale xfixmax
set yrange [{low}:{high}]
set key top right box opaque
plot {PERIOD_MS - GOAL_MS} with lines dashtype 2 lc "gray40" title "goal: within {GOAL_MS:g} ms of {PERIOD_MS:g} ms", \\
     {PERIOD_MS + GOAL_MS} with lines dashtype 2 lc "gray40" notitle, \\
     "{tmp}/time.dat" using 1:2 with linespoints pt 7 ps 0.35 lw 0.5 lc "#c0392b" \\
        title "{label(names['real'], shown['intervals_ms'])}"
unset multiplot
"""
        result = subprocess.run(["gnuplot"], input=script.encode(), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        if result.returncode != 0 or not os.path.exists(picture):
            fail("gnuplot failed:\n" + result.stdout.decode(errors="replace"))
    # Inside the checkout, the path relative to it, as the table gives the
    # raw results', so that a copy says nothing of the machine it ran on.
    checkout = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    shown_path = os.path.relpath(picture, checkout)
    if shown_path.startswith(os.pardir + os.sep):
        shown_path = picture
    print(f"Picture of the tick intervals: {shown_path}")


if __name__ == "__main__":
    main()
