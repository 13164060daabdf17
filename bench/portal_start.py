#!/usr/bin/python3
"""How long the real desktop portal takes to answer the first question of a
fresh login, which starts it, on a machine loaded three times over its cores:
the figure behind how long the program holds its first window for a portal
that its own question is starting. Run by bench/portal_start.sh on the
virtual X display of tests/desktop.sh, with a scratch folder.

Each start is a fresh session bus with the system's service files and
XDG_CURRENT_DESKTOP=GNOME, on which nothing has asked for the portal yet.
One client asks, in the program's order, who owns the portal's name, which
names the bus can start, and the portal's color-scheme: the bus starts
xdg-desktop-portal, which starts its GTK backend. The time is from the
question to its answer; then a second question to the running portal, for
comparison. BENCH_PORTAL_STARTS (default 20) sets the starts, each made
with the busy loops running and, after them, a few without.
"""

import os
import statistics
import subprocess
import sys
import time

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import startup  # noqa: E402  (its processes, their ends and the login's sweep)
from startup import end, start, sweep  # noqa: E402

STARTS = max(1, int(os.environ.get("BENCH_PORTAL_STARTS", "20")))
IDLE_STARTS = max(1, STARTS // 4)
LOAD_PER_CORE = 3
# Far above the slowest cold start seen (under 3 s): reaching it means the
# portal is not coming.
ANSWER_SECONDS = 60
BUS = ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus")
PORTAL = ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings")


def one_start(tmp, number):
    """One fresh login's first question to the portal: a dict of the times
    in ms, or of the error."""
    folder = os.path.join(tmp, "login%d" % number)
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700)
    config = os.path.join(folder, "config")
    # Where xdg-desktop-portal takes its choice of backends from a file
    # (since 1.18), the GTK one answers the settings, as on GNOME.
    os.makedirs(os.path.join(config, "xdg-desktop-portal"))
    with open(os.path.join(config, "xdg-desktop-portal", "portals.conf"), "w") as f:
        f.write("[preferred]\ndefault=gtk\n")
    tag = "%d-portal-%d" % (os.getpid(), number)
    env = {"PATH": "/usr/bin:/bin", "HOME": folder, "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": runtime,
           "XDG_CONFIG_HOME": config, "XDG_CACHE_HOME": os.path.join(folder, "cache"),
           "XDG_DATA_HOME": os.path.join(folder, "data"), "DISPLAY": os.environ["DISPLAY"],
           "XAUTHORITY": os.environ["XAUTHORITY"], "XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "x11",
           startup.TAG: tag}
    bus = start(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + os.path.join(folder, "bus"),
                 "--print-address=1"], os.path.join(folder, "bus.log"), env, stdout=subprocess.PIPE)
    connection = None
    record = {}
    try:
        address = bus.stdout.readline().decode().strip()
        if not address:
            return {"error": "the bus told no address"}
        connection = dbus.bus.BusConnection(address)
        before = time.monotonic()
        try:
            connection.call_blocking(*BUS, "GetNameOwner", "s", (PORTAL[0],), timeout=ANSWER_SECONDS)
            record["owner"] = "owned"
        except dbus.DBusException as e:
            record["owner"] = e.get_dbus_name()
        activatable = connection.call_blocking(*BUS, "ListActivatableNames", "", (), timeout=ANSWER_SECONDS)
        record["activatable"] = PORTAL[0] in activatable
        record["bus_ms"] = (time.monotonic() - before) * 1000
        for which in ("cold_ms", "warm_ms"):
            asked = time.monotonic()
            try:
                connection.call_blocking(*PORTAL, "Read", "ss", ("org.freedesktop.appearance", "color-scheme"),
                                         timeout=ANSWER_SECONDS)
            except dbus.DBusException as e:
                record["error"] = "%s: %s" % (e.get_dbus_name(), e.get_dbus_message())
                break
            record[which] = (time.monotonic() - asked) * 1000
    finally:
        if connection is not None:
            connection.close()
        end(bus)
        sweep(tag, folder)
    return record


def spread(values):
    if not values:
        return "none"
    return "%.0f / %.0f / %.0f (%d)" % (min(values), statistics.median(values), max(values), len(values))


def main():
    tmp = sys.argv[1]
    os.chmod(tmp, 0o755)
    loops = [start(["yes"], os.devnull, {"PATH": "/usr/bin:/bin"}, stdout=subprocess.DEVNULL)
             for _ in range(LOAD_PER_CORE * os.cpu_count())]
    results = {"loaded": [], "idle": []}
    try:
        for number in range(STARTS):
            results["loaded"].append(one_start(tmp, number))
            startup.log("loaded start %d: %s" % (number + 1, results["loaded"][-1]))
        end(*loops)
        for number in range(IDLE_STARTS):
            results["idle"].append(one_start(tmp, STARTS + number))
            startup.log("idle start %d: %s" % (number + 1, results["idle"][-1]))
    finally:
        end(*startup.started[::-1])
    print("The portal's first answer on a fresh login, started by the question: %d cores, %d busy loops for the "
          "loaded starts; load average %.2f %.2f %.2f at the end (min / median / max, ms)" % (
              os.cpu_count(), LOAD_PER_CORE * os.cpu_count(), *os.getloadavg()))
    print("| machine | owner asked | activatable | owner and names answered | cold Read | warm Read | errors |")
    print("|---|---|---|---|---|---|---|")
    for machine, records in results.items():
        owners = sorted({r.get("owner", "?") for r in records})
        print("| %s | %s | %d / %d | %s | %s | %s | %d |" % (
            machine, ", ".join(o.rsplit(".", 1)[-1] for o in owners), sum(bool(r.get("activatable")) for r in records),
            len(records), spread([r["bus_ms"] for r in records if "bus_ms" in r]),
            spread([r["cold_ms"] for r in records if "cold_ms" in r]),
            spread([r["warm_ms"] for r in records if "warm_ms" in r]), sum("error" in r for r in records)))


if __name__ == "__main__":
    main()
