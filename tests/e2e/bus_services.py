"""The test desktop's session bus knows only the services the desktop
provides: the accessibility bus, and none of the machine's own service
files. A question of the program's to a name that the machine's files list
(a portal, a desktop service) would otherwise start the real service, which
outlives the test. Run on the desktop of on_desktop.sh with --bus.

    bus_services.py
"""

import glob
import os
import subprocess
import sys

# Where the machine's session services lie, as dbus-daemon's
# <standard_session_servicedirs/> reads them.
MACHINE_SERVICES = ["/usr/share/dbus-1/services", "/usr/local/share/dbus-1/services", "/etc/dbus-1/services"]
PROVIDED = {"org.a11y.Bus"}


def service_names(folder):
    names = set()
    for path in glob.glob(os.path.join(folder, "*.service")):
        with open(path, errors="replace") as f:
            names.update(line.split("=", 1)[1].strip() for line in f if line.startswith("Name="))
    return names


def fail(why):
    print("FAIL [bus_services]: %s" % why, file=sys.stderr, flush=True)
    sys.exit(1)


done = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--reply-timeout=20000",
                       "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.ListActivatableNames"], capture_output=True, text=True, timeout=60)
if done.returncode != 0:
    fail("the bus did not list its activatable names: %s" % done.stderr.strip())
activatable = set(done.stdout.split()) - {"array", "[", "]"}
machine = set().union(*(service_names(folder) for folder in MACHINE_SERVICES))
if not PROVIDED <= activatable:
    fail("the bus cannot start the desktop's own %s: it lists %s" % (sorted(PROVIDED - activatable),
                                                                       sorted(activatable)))
leaked = sorted((activatable & machine) - PROVIDED)
if leaked:
    fail("the bus would start the machine's own services: %s" % ", ".join(leaked))
strangers = sorted(activatable - PROVIDED - {"org.freedesktop.DBus"})
if strangers:
    fail("the bus would start services the desktop does not provide: %s" % ", ".join(strangers))
print("[bus_services] PASS: the bus starts only %s; the machine lists %d services of its own"
      % (", ".join(sorted(PROVIDED)), len(machine)), flush=True)
