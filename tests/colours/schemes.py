"""What the colour scheme tests share: the desktops' environments with the
schemes as they ship, a private session bus for each fresh login on which
the stand-in portal is a service the bus starts when asked, and contrast as
the accessibility guidelines measure it."""

import os
import shutil
import subprocess
import sys
import time

import dbus

from harness import Failure
from harness.program import end_process

HERE = os.path.dirname(os.path.abspath(__file__))

KDE = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"}
GNOME = {"XDG_CURRENT_DESKTOP": "GNOME"}
# Where Plasma's packages put the schemes that it offers; choosing one copies
# its colours into the user's kdeglobals.
SHIPPED = "/usr/share/color-schemes"
PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
CONTROL = "org.bouncingball.TestPortal"


def luminance(colour):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = colour
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def hexed(colour):
    return "#%02x%02x%02x" % tuple(colour)


def shipped(name):
    """A scheme's file as Plasma ships it; a failure where it is missing."""
    path = os.path.join(SHIPPED, name + ".colors")
    if not os.path.exists(path):
        raise Failure("%s is missing: the Makefile's test packages install kde-style-breeze" % path)
    return path


def shipped_colours(name):
    """The window's face and text of a scheme as its shipped file names them,
    as #rrggbb: Plasma's releases ship some of them in other colours."""
    found, group = {}, None
    with open(shipped(name)) as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line.strip()
            elif group == "[Colors:Window]" and "=" in line:
                key, value = line.split("=", 1)
                found[key.strip()] = "#%02x%02x%02x" % tuple(int(v) for v in value.split(",")[:3])
    return found["BackgroundNormal"], found["ForegroundNormal"]


def kdeglobals_with(values):
    """A kdeglobals of Breeze Light's in which VALUES, (group, key) -> text,
    replace what it says."""
    lines, group = [], None
    with open(shipped("BreezeLight")) as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line.strip("[]")
            elif "=" in line and (group, line.split("=", 1)[0]) in values:
                line = "%s=%s" % (line.split("=", 1)[0], values[(group, line.split("=", 1)[0])])
            lines.append(line)
    return "\n".join(lines) + "\n"


def environment(base, home, desktop=(), kdeglobals=None, qt6ct=None, theme=None):
    """The environment of one fresh login: a fresh XDG_CONFIG_HOME under HOME
    with what the row puts there (KDEGLOBALS: a path or the text itself;
    QT6CT: the path of a qt6ct colour scheme), the desktop's variables, and
    the platform theme THEME where the row names one."""
    env = dict(base)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.update(desktop)
    config = os.path.join(home, "config")
    env["XDG_CONFIG_HOME"] = config
    os.makedirs(config, exist_ok=True)
    if kdeglobals:
        target = os.path.join(config, "kdeglobals")
        if os.path.exists(kdeglobals):
            shutil.copy(kdeglobals, target)
        else:
            with open(target, "w") as f:
                f.write(kdeglobals)
    if qt6ct:
        os.makedirs(os.path.join(config, "qt6ct"))
        with open(os.path.join(config, "qt6ct", "qt6ct.conf"), "w") as f:
            f.write("[Appearance]\ncustom_palette=true\ncolor_scheme_path=%s\n" % qt6ct)
        env["QT_QPA_PLATFORMTHEME"] = "qt6ct"
    if theme:
        env["QT_QPA_PLATFORMTHEME"] = theme
    return env


class Bus:
    """A private session bus, as a fresh login has one: it knows only the
    services in its own folder (none of the machine's), so the stand-in
    portal runs only when the bus starts it for a question, as the real one
    does on a fresh login, and the real one, installed or not, never does."""

    def __init__(self, home, portal=None):
        """PORTAL: the stand-in's arguments, or None for a bus without one."""
        self.home = home
        services = os.path.join(home, "services")
        os.makedirs(services, exist_ok=True)
        self.portal_log = os.path.join(home, "portal.log")
        if portal is not None:
            self.install_portal(portal)
        config = os.path.join(home, "bus.conf")
        with open(config, "w") as f:
            f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%s</servicedir>
  <!-- A login's session bus takes the limits of Debian's session.conf,
       far above the defaults: with those, a program's questions would be
       refused by the bus long before they could pile up as they do on a
       desktop. -->
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="service_start_timeout">120000</limit>
  <limit name="max_pending_service_starts">10000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""" % (os.path.join(home, "bus"), services))
        self.log = open(os.path.join(home, "bus.log"), "w")
        self.process = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise Failure("the private bus did not start: %s" % open(self.log.name).read())
        self.connection = dbus.bus.BusConnection(self.address)

    def install_portal(self, arguments):
        """Makes the stand-in a service that the bus starts on demand."""
        with open(os.path.join(self.home, "services", PORTAL_NAME + ".service"), "w") as f:
            f.write("[D-BUS Service]\nName=%s\nExec=%s %s %s --log %s\n" % (
                PORTAL_NAME, sys.executable, os.path.join(HERE, "portal.py"), " ".join(arguments), self.portal_log))

    def start_portal(self, arguments):
        """Starts the stand-in now, as a portal that comes up after the
        program did; returns once it owns the name."""
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.late = subprocess.Popen([sys.executable, os.path.join(HERE, "portal.py"), *arguments,
                                      "--log", self.portal_log], env=env, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not self.portal_running():
            if time.monotonic() > deadline:
                raise Failure("the stand-in portal did not take its name within 20 s: %s" % self.portal_text())
            time.sleep(0.05)

    def portal_running(self):
        return bool(self.connection.name_has_owner(PORTAL_NAME))

    def portal_text(self):
        try:
            with open(self.portal_log) as f:
                return f.read()
        except OSError:
            return "(no log)"

    def control(self, method, *arguments, timeout=60):
        """Calls one of the stand-in's CONTROL methods."""
        proxy = self.connection.get_object(PORTAL_NAME, PORTAL_PATH, introspect=False)
        return getattr(proxy, method)(*arguments, dbus_interface=CONTROL, timeout=timeout)

    def env(self, env):
        return dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)

    def close(self):
        self.connection.close()
        end_process(self.process)
        self.log.close()
        late = getattr(self, "late", None)
        if late is not None:
            end_process(late)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
