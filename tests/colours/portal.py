"""A stand-in for the desktop portal's Settings interface, started by the
bus as a fresh login starts the real one: schemes.py writes a service file
whose Exec line runs this on the first question for the portal's name.

    portal.py [--scheme N] [--contrast 0|1] [--answer plain|error|wrong-type]
              [--delay MS] [--start-delay MS] [--hold] [--log FILE]

It answers Read with color-scheme N (0 none, 1 dark, 2 light) and
high-contrast 0 or 1; with an error, or a string of the wrong type, where
told; each answer MS after the question; and it takes the portal's name only
START-DELAY after it started, as a slow portal does. With --hold it keeps
its answers until told to give them. The test steers it through the
interface CONTROL on the portal's path:

    Change(key, value)   sets a setting and sends SettingChanged
    ChangeKde(group, key, value)  sends SettingChanged for a kdeglobals
                         setting, as the KDE portal does
    Flood(count, rate)   sends COUNT changes of color-scheme, 1 and 0 in
                         turn, RATE a second; ends on 0; answers once sent
    Questions()          how many Read questions it has answered
    Release(ms)          gives the answers held so far, and every later
                         one, MS after this call; returns at once
    Given()              when it gave the answers held, in seconds of the
                         system's monotonic clock; 0 before then
"""

import argparse
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
CONTROL = "org.bouncingball.TestPortal"
GROUPS = {"color-scheme": "org.freedesktop.appearance", "high-contrast": "org.gnome.desktop.a11y.interface"}


def typed(key, value):
    return dbus.UInt32(int(value)) if key == "color-scheme" else dbus.Boolean(int(value))


class Settings(dbus.service.Object):
    def __init__(self, bus, options):
        super().__init__(bus, PATH)
        self.options = options
        self.values = {"color-scheme": options.scheme, "high-contrast": options.contrast}
        self.questions = 0
        self.held = []
        self.given = 0.0

    def answer(self, group, key, level):
        if self.options.answer == "error":
            raise dbus.exceptions.DBusException("not today", name="org.freedesktop.portal.Error.Failed")
        for name, where in GROUPS.items():
            if (where, name) == (group, key):
                if self.options.answer == "wrong-type":
                    return dbus.String("1", variant_level=level)
                value = typed(name, self.values[name])
                return type(value)(value, variant_level=level)
        raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")

    # Read puts the value in a variant inside the variant; ReadOne does not.
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v", async_callbacks=("reply", "error"))
    def Read(self, group, key, reply, error):
        self.questions += 1
        try:
            value = self.answer(group, key, 2)
        except dbus.exceptions.DBusException as e:
            error(e)
            return
        if self.options.hold:
            self.held.append(lambda: reply(value))
        elif self.options.delay:
            GLib.timeout_add(self.options.delay, lambda: reply(value) and False)
        else:
            reply(value)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, group, key):
        return self.answer(group, key, 1)

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, group, key, value):
        pass

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def Change(self, key, value):
        self.values[key] = value
        self.SettingChanged(GROUPS[key], key, typed(key, value))

    @dbus.service.method(CONTROL, in_signature="sss", out_signature="")
    def ChangeKde(self, group, key, value):
        """Says, as the KDE portal does, that a setting of kdeglobals changed."""
        self.SettingChanged(group, key, dbus.String(value))

    @dbus.service.method(CONTROL, in_signature="uu", out_signature="d")
    def Flood(self, count, rate):
        """Sends the changes, paced to RATE a second; returns the seconds taken."""
        start = time.monotonic()
        for i in range(count):
            due = start + i / rate
            while time.monotonic() < due:
                time.sleep(max(0.0, min(0.001, due - time.monotonic())))
            self.values["color-scheme"] = "1" if i % 2 == 0 and i != count - 1 else "0"
            self.SettingChanged(GROUPS["color-scheme"], "color-scheme", typed("color-scheme", self.values["color-scheme"]))
        return time.monotonic() - start

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def Questions(self):
        return self.questions

    @dbus.service.method(CONTROL, in_signature="", out_signature="d")
    def Given(self):
        return self.given

    @dbus.service.method(CONTROL, in_signature="u", out_signature="")
    def Release(self, ms):
        held, self.held = self.held, []
        self.options.hold, self.options.delay = False, ms

        def give():
            self.given = time.monotonic()
            for answer in held:
                answer()
            return False

        GLib.timeout_add(ms, give)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scheme", default="0")
    parser.add_argument("--contrast", default="0")
    parser.add_argument("--answer", default="plain", choices=["plain", "error", "wrong-type"])
    parser.add_argument("--delay", type=int, default=0)
    parser.add_argument("--start-delay", type=int, default=0)
    parser.add_argument("--hold", action="store_true")
    parser.add_argument("--log")
    options = parser.parse_args()
    if options.log:
        sys.stdout = sys.stderr = open(options.log, "a", buffering=1)
    time.sleep(options.start_delay / 1000)
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    settings = Settings(bus, options)
    # The name is owned for as long as this object lives, and the portal
    # lives until the bus goes.
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("portal: owns %s as %s" % (NAME, bus.get_unique_name()), flush=True)
    bus.call_on_disconnection(lambda *_: loop.quit())
    loop = GLib.MainLoop()
    loop.run()
    del name, settings


if __name__ == "__main__":
    main()
