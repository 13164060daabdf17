"""What the colour scheme tests share: the environments, the stand-in
portal, and contrast as the accessibility guidelines measure it."""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
KDE = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"}
GNOME = {"XDG_CURRENT_DESKTOP": "GNOME"}


def luminance(colour):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def environment(base, config_home, desktop=(), kdeglobals=None, qt6ct=False, bus=True):
    """The environment of one fresh start: a fresh XDG_CONFIG_HOME with what
    the row puts there, the desktop's variables, and the bus or none."""
    env = dict(base)
    env.update(desktop)
    env["XDG_CONFIG_HOME"] = config_home
    os.makedirs(config_home, exist_ok=True)
    if kdeglobals:
        shutil.copy(os.path.join(HERE, kdeglobals), os.path.join(config_home, "kdeglobals"))
    if qt6ct:
        os.makedirs(os.path.join(config_home, "qt6ct"))
        with open(os.path.join(config_home, "qt6ct", "qt6ct.conf"), "w") as f:
            f.write("[Appearance]\ncustom_palette=true\ncolor_scheme_path=%s\n"
                    % os.path.join(HERE, "qt6ct-scheme.conf"))
        env["QT_QPA_PLATFORMTHEME"] = "qt6ct"
    if not bus:
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


class Portal:
    """The stand-in portal, owning its name on the session bus until closed."""

    def __init__(self, *arguments):
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "portal.py"), *arguments],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the stand-in portal did not start")

    def change(self, key, value):
        self.process.stdin.write("%s %s\n" % (key, value))
        self.process.stdin.flush()

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def scratch():
    return tempfile.mkdtemp(dir=os.environ.get("TMPDIR", "/tmp"))
