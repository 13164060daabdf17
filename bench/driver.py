#!/usr/bin/python3
"""Runs the benchmarks of bouncing-ball against the baseline and prints one table.

Called by bench/run.sh with the build folder and a scratch folder, on a
virtual X display (DISPLAY set) with a window manager. Every figure is the
median of BENCH_REPS runs (default 3), and the real program and the baseline
take turns, so that a change in the machine's load during the run touches
both alike. The raw results are kept in BUILD/bench-results.json.
"""

import json
import os
import signal
import statistics
import subprocess
import sys
import time

BUILD, TMP = sys.argv[1], sys.argv[2]
REPS = max(1, int(os.environ.get("BENCH_REPS", "3")))
# Shorter runs than these, for a quick look, miss the goals' conditions.
TICK_SECONDS = float(os.environ.get("BENCH_TICK_SECONDS", "10.5"))  # after the click: 10 s of ticks at least
CPU_SECONDS = float(os.environ.get("BENCH_CPU_SECONDS", "10"))
MEMORY_SECONDS = float(os.environ.get("BENCH_MEMORY_SECONDS", "60"))
FLOOR_SECONDS = 5.0
STARTUP_REPS = max(5, REPS)
CLK_TCK = os.sysconf("SC_CLK_TCK")

# The two programs, and how each is driven. The real program's buttons are
# at client (104,296) and (104,348); the baseline's one button, at the first
# of these, starts and stops.
PROGRAMS = {
    "real": {
        "name": "bouncing-ball",
        "exe": f"{BUILD}/bouncing-ball",
        "probe": f"{BUILD}/bench_probe",
        "start_button": "Button1",
        "ball": "Shape2",
        "start_at": (104, 296),
        "stop_at": (104, 348),
    },
    "base": {
        "name": "baseline",
        "exe": f"{BUILD}/bench_baseline",
        "probe": f"{BUILD}/bench_baseline_probe",
        "start_button": "button",
        "ball": "ball",
        "start_at": (104, 296),
        "stop_at": (104, 296),
    },
}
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
               **(extra_env or {}))
    env["BENCH_T0_NS"] = str(time.monotonic_ns())
    result = subprocess.run([*wrapper, program["probe"]], env=env, stdin=subprocess.DEVNULL,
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
        self.process = subprocess.Popen([self.program["exe"]], stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, env=dict(os.environ, QT_QPA_PLATFORM="xcb"),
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


def cpu_run(first="real"):
    """CPU while running and while stopped, and the wake-ups while stopped, of
    both programs at once: side by side over the same seconds, a change in
    the machine's load touches both alike, and the ratio keeps steadier than
    between runs one after the other. Both run on the last core: where the
    scheduler puts a program's threads otherwise changes its CPU time by a
    quarter from run to run on a virtual machine, because a wake-up from one
    core to another costs the hypervisor an interrupt."""
    core = os.cpu_count() - 1
    apps = {"real": Running("real", at=(0, 0), core=core), "base": Running("base", at=(427, 0), core=core)}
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
    # Twice as many runs as elsewhere, half with each program starting first.
    for rep in range(2 * REPS):
        log(f"CPU and wake-ups on the virtual display, both programs side by side, run {rep + 1} of {2 * REPS}")
        pair = cpu_run(first=("real", "base")[rep % 2])
        for key in ("real", "base"):
            raw["cpu"][key].append(pair[key])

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

    log(f"memory: {REPS} of each program running for {MEMORY_SECONDS:.0f} s at once")
    raw["memory"] = memory_run()
    raw["load"]["end"] = load()
    raw["seconds"] = time.monotonic() - started
    with open(f"{BUILD}/bench-results.json", "w") as f:
        json.dump(raw, f, indent=1)
    print_table(raw)


def print_table(raw):
    rows = []

    def ratio(a, b):
        return a / b if b else float("inf")

    def med(runs, field):
        return median([r[field] for r in runs])

    def verdict(ok):
        return "met" if ok else "MISSED"

    floor = [med(raw["floor"], f) for f in ("jitter_p50", "jitter_p99", "jitter_max")]
    rows.append(("Machine's wake-up floor: bare 20 ms sleep loop, jitter p50 / p99 / max (ms)",
                 " / ".join(f"{v:.3f}" for v in floor), "", "", "context for the jitter rows", ""))
    for platform, label in (("offscreen", "offscreen"), ("xcb", "Xvfb")):
        real, base = raw["ticks"][platform]["real"], raw["ticks"][platform]["base"]
        r, b = med(real, "rate"), med(base, "rate")
        # A rate below 50 comes from ticks lost: intervals of two periods or
        # more, where the loop was held up past a whole period.
        lost = med(real, "late_over_20ms")
        note = f" ({lost:.0f} tick{'' if lost == 1 else 's'} lost)" if abs(r - 50) > 0.1 and lost else ""
        rows.append((f"Tick rate, {label} (ticks/s)", f"{r:.3f}", f"{b:.3f}", f"{ratio(r, b):.4f}",
                     "50 ±0.2%", verdict(abs(r - 50) <= 0.1) + note))
        jr = [med(real, f) for f in ("jitter_p50", "jitter_p99", "jitter_max")]
        jb = [med(base, f) for f in ("jitter_p50", "jitter_p99", "jitter_max")]
        # A miss that the bare sleep loop shares is the machine's.
        shared = " (so does the floor)" if jr[1] >= 1.0 and floor[1] >= 1.0 else ""
        rows.append((f"Tick jitter p50 / p99 / max, {label} (ms)", " / ".join(f"{v:.3f}" for v in jr),
                     " / ".join(f"{v:.3f}" for v in jb), f"{ratio(jr[1], jb[1]):.2f} (p99)", "p99 < 1 ms",
                     verdict(jr[1] < 1.0) + shared))

    real, base = raw["cpu"]["real"], raw["cpu"]["base"]
    r = median([c["running"]["cpu"] for c in real]) * 100
    b = median([c["running"]["cpu"] for c in base]) * 100
    rows.append(("CPU while running, Xvfb (% of one core)", f"{r:.2f}", f"{b:.2f}", f"{ratio(r, b):.2f}",
                 "≤ 1.1× baseline", verdict(r <= 1.1 * b)))
    r2 = median([c["running"]["runtime"] for c in real]) * 100
    b2 = median([c["running"]["runtime"] for c in base]) * 100
    rows.append(("  the same from the scheduler's run time", f"{r2:.2f}", f"{b2:.2f}", f"{ratio(r2, b2):.2f}",
                 "≤ 1.1× baseline", verdict(r2 <= 1.1 * b2)))
    r, b = raw["syscalls"]["real"]["per_tick"], raw["syscalls"]["base"]["per_tick"]
    rows.append(("  system calls per tick (strace, one run)", f"{r:.1f}", f"{b:.1f}", f"{ratio(r, b):.2f}", "", ""))
    r, b = raw["instructions"]["real"]["per_tick"] / 1000, raw["instructions"]["base"]["per_tick"] / 1000
    rows.append(("  user-space instructions per tick (callgrind, k)", f"{r:.1f}", f"{b:.1f}", f"{ratio(r, b):.2f}",
                 "", ""))
    b = raw["instructions"]["base_controls"]["per_tick"] / 1000
    rows.append(("    against the baseline with the same controls in plain Qt", f"{r:.1f}", f"{b:.1f}",
                 f"{ratio(r, b):.2f}", "", ""))
    r = median([c["stopped"]["cpu"] for c in real]) * 100
    b = median([c["stopped"]["cpu"] for c in base]) * 100
    rows.append(("CPU while stopped, Xvfb (% of one core)", f"{r:.2f}", f"{b:.2f}", "", "none", verdict(r == 0)))
    r = median([c["stopped"]["switches"] for c in real])
    b = median([c["stopped"]["switches"] for c in base])
    rows.append(("Wake-ups while stopped (context switches / 10 s)", f"{r:.0f}", f"{b:.0f}", "", "0",
                 verdict(r == 0)))

    real, base = raw["ticks"]["xcb"]["real"], raw["ticks"]["xcb"]["base"]
    pr = (med(real, "painted_median"), max(x["painted_max"] for x in real))
    pb = (med(base, "painted_median"), max(x["painted_max"] for x in base))
    least = med(real, "least_median")
    worst = max(x["worst_ratio"] for x in real)
    over = sum(x["ticks_over_least"] for x in real)
    rows.append(("Repainted per tick, Xvfb (px, median / max)", f"{pr[0]:.0f} / {pr[1]:.0f}",
                 f"{pb[0]:.0f} / {pb[1]:.0f}", f"{ratio(pr[0], pb[0]):.2f}",
                 f"≤ ball's old ∪ new ({least:.0f})", verdict(worst <= 1.0)))
    sr, sb = med(real, "summed_median"), med(base, "summed_median")
    rows.append(("  painted by all widgets, summed (px)", f"{sr:.0f}", f"{sb:.0f}", f"{ratio(sr, sb):.2f}", "", ""))
    ur = sum(x["unpainted_ticks"] for x in real)
    ub = sum(x["unpainted_ticks"] for x in base)
    rows.append(("  ticks painted only with the next one, all runs", f"{ur}", f"{ub}", "", "", ""))

    real, base = raw["startup"]["real"], raw["startup"]["base"]
    r, b = med(real, "first_frame_ms"), med(base, "first_frame_ms")
    rows.append(("Start-up to the first frame, Xvfb (ms)", f"{r:.1f}", f"{b:.1f}", f"{ratio(r, b):.2f}",
                 "≤ 1.1× baseline", verdict(r <= 1.1 * b)))
    r, b = med(real, "toolkit_ms"), med(base, "toolkit_ms")
    rows.append(("  of which until the toolkit is up (ms)", f"{r:.1f}", f"{b:.1f}", f"{ratio(r, b):.2f}", "", ""))

    real, base = raw["memory"]["real"], raw["memory"]["base"]
    r, b = med(real, "rss_start_kb") / 1024, med(base, "rss_start_kb") / 1024
    rows.append(("Resident memory after start-up (MiB)", f"{r:.1f}", f"{b:.1f}", f"{ratio(r, b):.2f}",
                 "≤ 1.1× baseline", verdict(r <= 1.1 * b)))
    r, b = med(real, "rss_minute_kb") / 1024, med(base, "rss_minute_kb") / 1024
    rows.append(("Resident memory after 1 min running (MiB)", f"{r:.1f}", f"{b:.1f}", f"{ratio(r, b):.2f}",
                 "≤ 1.1× baseline", verdict(r <= 1.1 * b)))
    r, b = med(real, "growth") * 100, med(base, "growth") * 100
    worst = max(x["growth"] for x in real) * 100
    rows.append(("Memory growth over the minute (%)", f"{r:.2f}", f"{b:.2f}", "", "≤ 1%", verdict(worst <= 1.0)))

    for name, ns in raw["stepball"].items():
        rows.append((f"{name.replace('BM_', '')} (ns per call)", f"{ns:.2f}", "", "", "regression guard", ""))

    header = ("Figure", "bouncing-ball", "baseline", "ratio", "goal", "")
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]

    def line(row):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |"

    machine = raw["machine"]
    print(f"Benchmarks: {machine['nproc']} cores, {machine['cpu']}; load average {raw['load']['start']} at the "
          f"start, {raw['load']['end']} at the end; each figure the median of {REPS} runs "
          f"({STARTUP_REPS} for start-up, {2 * REPS} for CPU), {raw['seconds']:.0f} s in all.")
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print(line(row))
    receivers = {key: raw["ticks"]["xcb"][key][0]["receiver"] for key in ("real", "base")}
    print(f"Ticks are stamped as the toolkit delivers them to {receivers['real']} (bouncing-ball) and "
          f"{receivers['base']} (baseline). Raw results: {BUILD}/bench-results.json")


if __name__ == "__main__":
    main()
