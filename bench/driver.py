#!/usr/bin/python3
"""Runs the benchmarks of bouncing-ball against the baseline and prints one table.

Called by bench/run.sh with the build folder and a scratch folder, on a
virtual X display (DISPLAY set) with a window manager. Every figure is the
median of BENCH_REPS runs (default 3), and the real program and the baseline
take turns, so that a change in the machine's load during the run touches
both alike. The raw results are kept in BUILD/bench-results.json.
"""

import collections
import json
import os
import signal
import statistics
import subprocess
import sys
import time

# The build folder and the scratch folder, from the command line (see main).
BUILD = TMP = None
CHECKOUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REPS = max(1, int(os.environ.get("BENCH_REPS", "3")))
# Shorter runs than these, for a quick look, miss the goals' conditions.
TICK_SECONDS = float(os.environ.get("BENCH_TICK_SECONDS", "10.5"))  # after the click: 10 s of ticks at least
CPU_SECONDS = float(os.environ.get("BENCH_CPU_SECONDS", "10"))
MEMORY_SECONDS = float(os.environ.get("BENCH_MEMORY_SECONDS", "60"))
FLOOR_SECONDS = 5.0
STARTUP_REPS = max(5, REPS)
CLK_TCK = os.sysconf("SC_CLK_TCK")

# The two programs, named as in the build folder, and how each is driven.
# The real program's buttons are at client (104,296) and (104,348); the
# baseline's one button, at the first of these, starts and stops.
PROGRAMS = {
    "real": {
        "name": "bouncing-ball",
        "exe": "bouncing-ball",
        "probe": "bench_probe",
        "start_button": "Button1",
        "ball": "Shape2",
        "start_at": (104, 296),
        "stop_at": (104, 348),
    },
    "base": {
        "name": "baseline",
        "exe": "bench_baseline",
        "probe": "bench_baseline_probe",
        "start_button": "button",
        "ball": "ball",
        "start_at": (104, 296),
        "stop_at": (104, 296),
    },
}
# The baseline drawing its circle on the toolkit's integer path.
PROGRAMS["circle"] = dict(PROGRAMS["base"], name="baseline, integer circle",
                          env={"BENCH_BASELINE_INTEGER_CIRCLE": "1"})
POINTER_ASIDE = (1275, 1019)  # a corner of the 1280x1024 screen, over no window


def log(message):
    print(f"[bench {time.strftime('%H:%M:%S')}] {message}", file=sys.stderr, flush=True)


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, p):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    rank = max(1, min(len(ordered), int(-(-p * len(ordered) // 100))))
    return ordered[rank - 1]


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


# ------------------------------------------------------------------ probe


def probe(key, mode, platform, seconds=TICK_SECONDS, wrapper=(), extra_env=None):
    """Runs the probe build of a program once, under `wrapper` if one is
    given; returns what the probe wrote."""
    program = PROGRAMS[key]
    out = f"{TMP}/probe-{key}-{mode}-{platform}.json"
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ, QT_QPA_PLATFORM=platform, BENCH_PROBE_OUT=out, BENCH_MODE=mode,
               BENCH_SECONDS=str(seconds), BENCH_START=program["start_button"], BENCH_BALL=program["ball"],
               **program.get("env", {}), **(extra_env or {}))
    env["BENCH_T0_NS"] = str(time.monotonic_ns())
    result = subprocess.run([*wrapper, f"{BUILD}/{program['probe']}"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=seconds * 3 + 120)
    if result.returncode != 0 or not os.path.exists(out):
        raise RuntimeError(f"{program['probe']} ({mode}, {platform}) failed with {result.returncode}:\n"
                           + result.stdout.decode(errors="replace"))
    with open(out) as f:
        data = json.load(f)
    if "error" in data:
        raise RuntimeError(f"{program['probe']}: {data['error']}")
    return data


def tick_figures(data):
    ticks = data["ticks_ns"]
    intervals = [(b - a) / 1e6 for a, b in zip(ticks, ticks[1:])]
    jitter = [abs(i - 20.0) for i in intervals]
    span = (ticks[-1] - ticks[0]) / 1e9
    paint = data["paint"]
    return {
        "ticks": len(ticks),
        "span_s": span,
        "rate": (len(ticks) - 1) / span,
        "jitter_p50": percentile(jitter, 50),
        "jitter_p99": percentile(jitter, 99),
        "jitter_max": max(jitter),
        "late_over_20ms": sum(1 for i in intervals if i >= 40.0),
        "painted_median": median([p[0] for p in paint]),
        "painted_max": max(p[0] for p in paint),
        "summed_median": median([p[1] for p in paint]),
        "least_median": median([p[2] for p in paint]),
        "worst_ratio": max(p[0] / p[2] for p in paint if p[2]),
        "ticks_over_least": sum(1 for p in paint if p[0] > p[2]),
        "paint_ticks": len(paint),
        "unpainted_ticks": data["unpainted_ticks"],
        "excess": data["excess"],
        "receiver": data["tick_receiver"],
        "intervals_ms": intervals,
        "rss_click_kb": data["rss_click_kb"],
        "rss_end_kb": data["rss_end_kb"],
    }


# ------------------------------------------------------------------ X programs


def xdotool(*args, timeout=20):
    return subprocess.run(["xdotool", *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          timeout=timeout, check=True).stdout.decode().split()


class Running:
    """One real executable (not a probe build) on the virtual display."""

    def __init__(self, key, at=None, core=None):
        self.key = key
        self.program = PROGRAMS[key]
        self.log = open(f"{TMP}/{key}-{time.monotonic_ns()}.log", "wb")
        pin = (lambda: os.sched_setaffinity(0, {core})) if core is not None else None
        self.process = subprocess.Popen([f"{BUILD}/{self.program['exe']}"], stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        env=dict(os.environ, QT_QPA_PLATFORM="xcb", **self.program.get("env", {})),
                                        preexec_fn=pin)
        self.pid = self.process.pid
        self.window = xdotool("search", "--sync", "--onlyvisible", "--pid", self.pid)[0]
        if at:
            xdotool("windowmove", "--sync", self.window, *at)
        # The first frame is drawn within a few hundred milliseconds; a second
        # lets the start-up work and the window manager's traffic die down.
        time.sleep(1.0)

    def click(self, where):
        xdotool("mousemove", "--window", self.window, *where, "click", "1")
        # Away from every window, so that hovering changes nothing.
        xdotool("mousemove", *POINTER_ASIDE)

    def start(self):
        self.click(self.program["start_at"])

    def stop(self):
        self.click(self.program["stop_at"])

    def rss_kb(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return -1

    def sample(self):
        """CPU time (s) from utime + stime, the scheduler's exact run time (s),
        and every thread's context switches."""
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu = (int(fields[11]) + int(fields[12])) / CLK_TCK
        runtime = 0.0
        switches = {}
        names = {}
        for tid in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{tid}/comm") as f:
                    names[tid] = f.read().strip()
                with open(f"/proc/{self.pid}/task/{tid}/sched") as f:
                    for line in f:
                        if line.startswith("se.sum_exec_runtime"):
                            runtime += float(line.split(":")[1]) / 1000.0
                count = 0
                with open(f"/proc/{self.pid}/task/{tid}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                            count += int(line.split(":")[1])
                switches[tid] = count
            except FileNotFoundError:
                pass  # the thread ended while being read
        return {"t": time.monotonic(), "cpu": cpu, "runtime": runtime, "switches": switches, "names": names}

    @staticmethod
    def between(a, b):
        seconds = b["t"] - a["t"]
        # A thread that ended in between takes its switches with it; one that
        # began counts from zero.
        by_thread = {}
        for tid, n in b["switches"].items():
            name = b["names"].get(tid, tid)
            by_thread[name] = by_thread.get(name, 0) + n - a["switches"].get(tid, 0)
        switches = sum(by_thread.values())
        return {"cpu": (b["cpu"] - a["cpu"]) / seconds, "runtime": (b["runtime"] - a["runtime"]) / seconds,
                "switches": switches * (CPU_SECONDS / seconds), "by_thread": by_thread}

    def settle(self, quiet=1.0, longest=5.0):
        """Waits until the program has not woken for `quiet` seconds, so that
        the aftermath of a click (repainting the buttons, moving the focus),
        which a busy machine can delay, is over before a measurement starts.
        A wake-up that recurs, at whatever rate, still shows in the 10 s
        measured after this."""
        deadline = time.monotonic() + longest
        last = self.sample()
        quiet_since = last["t"]
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.sample()
            if now["switches"] != last["switches"]:
                quiet_since = now["t"]
            last = now
            if now["t"] - quiet_since >= quiet:
                return

    def end(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def cpu_run(first="real", other="base"):
    """CPU while running and while stopped, and the wake-ups while stopped, of
    both programs at once: side by side over the same seconds, a change in
    the machine's load touches both alike, and the ratio keeps steadier than
    between runs one after the other. Both run on the last core: where the
    scheduler puts a program's threads otherwise changes its CPU time by a
    quarter from run to run on a virtual machine, because a wake-up from one
    core to another costs the hypervisor an interrupt."""
    core = os.cpu_count() - 1
    apps = {"real": Running("real", at=(0, 0), core=core), other: Running(other, at=(427, 0), core=core)}
    # Both wake on the same beat, a few milliseconds apart: the one that runs
    # second finds the toolkit's code still in the cache. Which one starts
    # first therefore changes from run to run.
    order = [first] + [key for key in apps if key != first]
    try:
        for key in order:
            apps[key].start()
        time.sleep(0.3)
        a = {key: app.sample() for key, app in apps.items()}
        time.sleep(CPU_SECONDS)
        running = {key: Running.between(a[key], app.sample()) for key, app in apps.items()}
        for app in apps.values():
            app.stop()
        time.sleep(0.3)
        for app in apps.values():
            app.settle()
        a = {key: app.sample() for key, app in apps.items()}
        time.sleep(CPU_SECONDS)
        stopped = {key: Running.between(a[key], app.sample()) for key, app in apps.items()}
    finally:
        for app in apps.values():
            app.end()
    for key, app in apps.items():
        if running[key]["switches"] < 25 * CPU_SECONDS:
            raise RuntimeError(f"{app.program['name']}: the ball does not seem to have run "
                               f"({running[key]['switches']:.0f} context switches in {CPU_SECONDS:.0f} s)")
    return {key: {"running": running[key], "stopped": stopped[key]} for key in apps}


def syscalls_run(key, seconds=5.0):
    """System calls per tick while running, counted by strace: a count, not
    a time, so it holds still on a busy machine, and it shows each extra
    round of the event loop (a poll and an eventfd read and write)."""
    app = Running(key)
    out = f"{TMP}/strace-{key}.txt"
    try:
        app.start()
        time.sleep(0.3)
        began = time.monotonic()
        tracer = subprocess.Popen(["strace", "-c", "-f", "-p", str(app.pid), "-o", out],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(seconds)
        tracer.send_signal(signal.SIGINT)
        tracer.wait(timeout=10)
        elapsed = time.monotonic() - began
    finally:
        app.end()
    calls = {}
    with open(out) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and not fields[-1].startswith("total"):
                calls[fields[-1]] = int(fields[3])
    ticks = elapsed * 50
    return {"per_tick": sum(calls.values()) / ticks, "calls": calls, "seconds": elapsed}


def memory_run():
    """Every program REPS times at once, each running for a minute."""
    cells = [(x, y) for y in (0, 512) for x in (0, 427, 854)]
    order = [key for _ in range(REPS) for key in ("real", "base")]
    apps = []
    try:
        for i, key in enumerate(order):
            app = Running(key, at=cells[i % len(cells)])
            app.rss_start = app.rss_kb()
            app.start()
            app.started = time.monotonic()
            apps.append(app)
        for app in apps:
            time.sleep(max(0.0, app.started + MEMORY_SECONDS - time.monotonic()))
            app.rss_minute = app.rss_kb()
    finally:
        for app in apps:
            app.end()
    results = {"real": [], "base": []}
    for app in apps:
        results[app.key].append({"rss_start_kb": app.rss_start, "rss_minute_kb": app.rss_minute,
                                 "growth": (app.rss_minute - app.rss_start) / app.rss_start})
    return results


def wake_floor():
    result = subprocess.run([f"{BUILD}/bench_wakefloor", str(FLOOR_SECONDS)], stdout=subprocess.PIPE, check=True,
                            timeout=FLOOR_SECONDS + 30)
    return json.loads(result.stdout)


def stepball():
    result = subprocess.run([f"{BUILD}/bench_stepball", "--benchmark_repetitions=5", "--benchmark_min_time=0.2",
                             "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                            stdout=subprocess.PIPE, check=True, timeout=120)
    data = json.loads(result.stdout)
    return {b["run_name"]: b["cpu_time"] for b in data["benchmarks"] if b.get("aggregate_name") == "median"}


# ------------------------------------------------------------------ table


def instructions_run(key, short=4.0, long=8.0, extra_env=None):
    """Instructions per tick in user space, counted by callgrind: two probe
    runs of different lengths on the virtual display, so that what start-up
    and closing cost drops out of the difference. A count of work done,
    which a virtual machine's noisy clocks do not touch."""
    counts = []
    for seconds in (short, long):
        stem = f"{TMP}/callgrind-{key}{'-controls' if extra_env else ''}-{seconds:g}"
        data = probe(key, "run", "xcb", seconds, extra_env=extra_env,
                     wrapper=("valgrind", "--tool=callgrind", f"--callgrind-out-file={stem}.%p"))
        # The toolkit's D-Bus library forks a child to look for a session bus
        # (and the tool follows the fork, not the exec); that child stops
        # during start-up, so the program is the file with the largest count.
        total = None
        for name in os.listdir(TMP):
            if name.startswith(os.path.basename(stem) + "."):
                with open(f"{TMP}/{name}") as f:
                    summary = next((l for l in f if l.startswith("summary:")), None)
                if summary:
                    total = max(total or 0, int(summary.split()[1]))
        if total is None:
            raise RuntimeError(f"callgrind wrote no count for {PROGRAMS[key]['probe']}")
        counts.append((total, len(data["ticks_ns"])))
    (i1, t1), (i2, t2) = counts
    return {"per_tick": (i2 - i1) / max(1, t2 - t1), "runs": counts}


def main():
    global BUILD, TMP
    BUILD, TMP = sys.argv[1], sys.argv[2]
    started = time.monotonic()
    raw = {"machine": {}, "load": {"start": load()}}
    with open("/proc/cpuinfo") as f:
        model = next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")), "?")
    raw["machine"] = {"nproc": os.cpu_count(), "cpu": model}
    log(f"{os.cpu_count()} cores, {model}; load average {load()}; {REPS} runs of each")

    log("StepBall with Google Benchmark")
    raw["stepball"] = stepball()

    log("start-up to the first frame, on the virtual display")
    for key in ("real", "base"):
        probe(key, "startup", "xcb")  # warms the file cache, not counted
    raw["startup"] = {"real": [], "base": []}
    for _ in range(STARTUP_REPS):
        for key in ("real", "base"):
            raw["startup"][key].append(probe(key, "startup", "xcb"))

    raw["ticks"] = {}
    raw["floor"] = []
    for platform in ("offscreen", "xcb"):
        raw["ticks"][platform] = {"real": [], "base": []}
        for rep in range(REPS):
            if platform == "offscreen":
                log(f"the machine's wake-up floor, run {rep + 1} of {REPS}")
                raw["floor"].append(wake_floor())
            for key in ("real", "base"):
                log(f"ticks and repaints on {platform}: {PROGRAMS[key]['name']}, run {rep + 1} of {REPS}")
                raw["ticks"][platform][key].append(tick_figures(probe(key, "run", platform)))

    raw["cpu"] = {"real": [], "base": []}
    raw["cpu_circle"] = {"real": [], "base": []}
    # Twice as many runs as elsewhere, half with each program starting first.
    for other, into in (("base", raw["cpu"]), ("circle", raw["cpu_circle"])):
        for rep in range(2 * REPS):
            log(f"CPU and wake-ups on the virtual display, bouncing-ball beside {PROGRAMS[other]['name']}, "
                f"run {rep + 1} of {2 * REPS}")
            pair = cpu_run(first=("real", other)[rep % 2], other=other)
            into["real"].append(pair["real"])
            into["base"].append(pair[other])

    raw["syscalls"] = {}
    for key in ("real", "base"):
        log(f"system calls per tick: {PROGRAMS[key]['name']}")
        raw["syscalls"][key] = syscalls_run(key)

    raw["instructions"] = {}
    for key in ("real", "base"):
        log(f"instructions per tick under callgrind: {PROGRAMS[key]['name']}")
        raw["instructions"][key] = instructions_run(key)
    log("instructions per tick under callgrind: baseline with the real program's controls")
    raw["instructions"]["base_controls"] = instructions_run("base", extra_env={"BENCH_BASELINE_CONTROLS": "1"})
    log("instructions per tick under callgrind: baseline drawing the circle on the integer path")
    raw["instructions"]["circle"] = instructions_run("circle")

    log(f"memory: {REPS} of each program running for {MEMORY_SECONDS:.0f} s at once")
    raw["memory"] = memory_run()
    raw["load"]["end"] = load()
    raw["seconds"] = time.monotonic() - started
    results = f"{BUILD}/bench-results.json"
    with open(results, "w") as f:
        json.dump(raw, f, indent=1)
    print_table(raw, results)


def print_table(raw, results):
    """Prints the figures of `raw`, as main() gathers them, as one table, and
    where the raw results are kept: a path inside the checkout relative to
    it, so that a copy of the table says nothing of the machine it ran on."""

    def med(runs, field):
        return median([r[field] for r in runs])

    def side_by_side(phase, field, unit=1):
        """A figure of the CPU runs, while the ball was running or stopped."""
        return lambda runs: median([c[phase][field] for c in runs]) * unit

    def per_tick(run):
        return run["per_tick"]

    def per_tick_k(run):
        return run["per_tick"] / 1000

    def jitters(runs):
        return [med(runs, f) for f in ("jitter_p50", "jitter_p99", "jitter_max")]

    floor = jitters(raw["floor"])
    # Each row: its label; each program's runs ("base" missing where only the
    # real program is measured); what one program's figure is, from its
    # runs, a number or a tuple of them; how each number is written; how the
    # ratio of the two figures is written, from the numbers at `compare`
    # (none without); the goal; whether a figure meets it (no verdict
    # without); and what a miss adds to the verdict.
    Row = collections.namedtuple("Row", "label runs figure fmt ratio compare goal meets on_miss",
                                 defaults=(None, 0, "", None, ""))
    rows = [Row("Machine's wake-up floor: bare 20 ms sleep loop, jitter p50 / p99 / max (ms)",
                {"real": raw["floor"]}, jitters, ".3f", goal="context for the jitter rows")]
    for platform, label in (("offscreen", "offscreen"), ("xcb", "Xvfb")):
        ticks = raw["ticks"][platform]
        # A rate below 50 comes from ticks lost: intervals of two periods or
        # more, where the loop was held up past a whole period.
        lost = med(ticks["real"], "late_over_20ms")
        rows += [
            Row(f"Tick rate, {label} (ticks/s)", ticks, lambda runs: med(runs, "rate"), ".3f", "{:.4f}",
                goal="50 ±0.2%", meets=lambda r, b: abs(r - 50) <= 0.1,
                on_miss=f" ({lost:.0f} tick{'' if lost == 1 else 's'} lost)" if lost else ""),
            # A miss that the bare sleep loop shares is the machine's.
            Row(f"Tick jitter p50 / p99 / max, {label} (ms)", ticks, jitters, ".3f", "{:.2f} (p99)", compare=1,
                goal="p99 < 1 ms", meets=lambda r, b: r[1] < 1.0,
                on_miss=" (so does the floor)" if floor[1] >= 1.0 else ""),
        ]

    cpu, syscalls, instructions = raw["cpu"], raw["syscalls"], raw["instructions"]
    at_most_baseline = dict(goal="≤ 1.1× baseline", meets=lambda r, b: r <= 1.1 * b)
    rows += [
        Row("CPU while running, Xvfb (% of one core)", cpu, side_by_side("running", "cpu", 100), ".2f", "{:.2f}",
            **at_most_baseline),
        Row("  the same from the scheduler's run time", cpu, side_by_side("running", "runtime", 100), ".2f",
            "{:.2f}", **at_most_baseline),
        Row("  system calls per tick (strace, one run)", syscalls, per_tick, ".1f", "{:.2f}"),
        Row("  user-space instructions per tick (callgrind, k)", instructions, per_tick_k, ".1f", "{:.2f}"),
        Row("    against the baseline with the same controls in plain Qt",
            {"real": instructions["real"], "base": instructions["base_controls"]}, per_tick_k, ".1f", "{:.2f}"),
        Row("    against the baseline drawing the circle on the integer path",
            {"real": instructions["real"], "base": instructions["circle"]}, per_tick_k, ".1f", "{:.2f}",
            **at_most_baseline),
        Row("  CPU while running beside that baseline (% of one core)", raw["cpu_circle"],
            side_by_side("running", "cpu", 100), ".2f", "{:.2f}", **at_most_baseline),
        Row("CPU while stopped, Xvfb (% of one core)", cpu, side_by_side("stopped", "cpu", 100), ".2f",
            goal="none", meets=lambda r, b: r == 0),
        Row("Wake-ups while stopped (context switches / 10 s)", cpu, side_by_side("stopped", "switches"), ".0f",
            goal="0", meets=lambda r, b: r == 0),
    ]

    xcb = raw["ticks"]["xcb"]
    least = med(xcb["real"], "least_median")
    worst_paint = max(x["worst_ratio"] for x in xcb["real"])
    rows += [
        Row("Repainted per tick, Xvfb (px, median / max)", xcb,
            lambda runs: (med(runs, "painted_median"), max(x["painted_max"] for x in runs)), ".0f", "{:.2f}",
            goal=f"≤ ball's old ∪ new ({least:.0f})", meets=lambda r, b: worst_paint <= 1.0),
        Row("  painted by all widgets, summed (px)", xcb, lambda runs: med(runs, "summed_median"), ".0f", "{:.2f}"),
        Row("  ticks painted only with the next one, all runs", xcb,
            lambda runs: sum(x["unpainted_ticks"] for x in runs), ""),
    ]

    startup, memory = raw["startup"], raw["memory"]
    worst_growth = max(x["growth"] for x in memory["real"]) * 100
    rows += [
        Row("Start-up to the first frame, Xvfb (ms)", startup, lambda runs: med(runs, "first_frame_ms"), ".1f",
            "{:.2f}", **at_most_baseline),
        Row("  of which until the toolkit is up (ms)", startup, lambda runs: med(runs, "toolkit_ms"), ".1f",
            "{:.2f}"),
        Row("Resident memory after start-up (MiB)", memory, lambda runs: med(runs, "rss_start_kb") / 1024, ".1f",
            "{:.2f}", **at_most_baseline),
        Row("Resident memory after 1 min running (MiB)", memory, lambda runs: med(runs, "rss_minute_kb") / 1024,
            ".1f", "{:.2f}", **at_most_baseline),
        Row("Memory growth over the minute (%)", memory, lambda runs: med(runs, "growth") * 100, ".2f",
            goal="≤ 1%", meets=lambda r, b: worst_growth <= 1.0),
    ]
    rows += [Row(f"{name.replace('BM_', '')} (ns per call)", {"real": ns}, lambda ns: ns, ".2f",
                 goal="regression guard") for name, ns in raw["stepball"].items()]

    def written(figure, fmt):
        if isinstance(figure, (tuple, list)):
            return " / ".join(format(v, fmt) for v in figure)
        return format(figure, fmt)

    table = []
    for row in rows:
        r = row.figure(row.runs["real"])
        b = row.figure(row.runs["base"]) if "base" in row.runs else None
        cells = [row.label, written(r, row.fmt), "" if b is None else written(b, row.fmt), "", row.goal, ""]
        if row.ratio:
            rc, bc = (r[row.compare], b[row.compare]) if isinstance(r, (tuple, list)) else (r, b)
            cells[3] = row.ratio.format(rc / bc if bc else float("inf"))
        if row.meets:
            cells[5] = "met" if row.meets(r, b) else "MISSED" + row.on_miss
        table.append(cells)

    header = ("Figure", "bouncing-ball", "baseline", "ratio", "goal", "")
    widths = [max(len(str(row[i])) for row in table + [header]) for i in range(len(header))]

    def line(row):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |"

    machine = raw["machine"]
    print(f"Benchmarks: {machine['nproc']} cores, {machine['cpu']}; load average {raw['load']['start']} at the "
          f"start, {raw['load']['end']} at the end; each figure the median of {REPS} runs "
          f"({STARTUP_REPS} for start-up, {2 * REPS} for CPU), {raw['seconds']:.0f} s in all.")
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in table:
        print(line(row))
    receivers = {key: raw["ticks"]["xcb"][key][0]["receiver"] for key in ("real", "base")}
    shown = os.path.relpath(results, CHECKOUT)
    if shown.startswith(os.pardir + os.sep):
        shown = results  # a build folder outside the checkout
    print(f"Ticks are stamped as the toolkit delivers them to {receivers['real']} (bouncing-ball) and "
          f"{receivers['base']} (baseline). Raw results: {shown}")


if __name__ == "__main__":
    main()
