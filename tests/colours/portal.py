"""A stand-in for the desktop portal's Settings interface on the session bus.

    portal.py SCHEME CONTRAST     answers Read with color-scheme SCHEME (a
                                  number) and high-contrast CONTRAST (0 or 1)
    portal.py error               answers every Read with an error
    portal.py wrong-type          answers with a string for each setting
    portal.py late SCHEME CONTRAST  answers as the first form, a second late

Each line on standard input "KEY VALUE" (color-scheme 1, high-contrast 1)
changes a setting and sends SettingChanged. It prints "ready" once it owns the
portal's name.
"""

import sys
import threading

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
GROUPS = {"color-scheme": "org.freedesktop.appearance", "high-contrast": "org.gnome.desktop.a11y.interface"}


def typed(key, value):
    return dbus.UInt32(int(value)) if key == "color-scheme" else dbus.Boolean(int(value))


class Settings(dbus.service.Object):
    def __init__(self, bus, mode, values):
        super().__init__(bus, PATH)
        self.mode = mode
        self.values = values

    def answer(self, group, key, level):
        if self.mode == "error":
            raise dbus.exceptions.DBusException("not today", name="org.freedesktop.portal.Error.Failed")
        for name, where in GROUPS.items():
            if (where, name) == (group, key):
                if self.mode == "wrong-type":
                    return dbus.String("1", variant_level=level)
                value = typed(name, self.values[name])
                return type(value)(value, variant_level=level)
        raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")

    # Read puts the value in a variant inside the variant; ReadOne does not.
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v", async_callbacks=("reply", "error"))
    def Read(self, group, key, reply, error):
        try:
            value = self.answer(group, key, 2)
        except dbus.exceptions.DBusException as e:
            error(e)
            return
        if self.mode == "late":
            GLib.timeout_add(1000, lambda: reply(value) and False)
        else:
            reply(value)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, group, key):
        return self.answer(group, key, 1)

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, group, key, value):
        pass

    def change(self, key, value):
        self.values[key] = value
        self.SettingChanged(GROUPS[key], key, typed(key, value))
        return False


def main():
    mode = sys.argv[1]
    numbers = [a for a in sys.argv[1:] if a.isdigit()]
    values = {"color-scheme": numbers[0] if numbers else "0", "high-contrast": numbers[1] if len(numbers) > 1 else "0"}
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    settings = Settings(bus, "plain" if mode.isdigit() else mode, values)
    # The name is owned for as long as this object lives.
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    loop = GLib.MainLoop()

    def read_commands():
        for line in sys.stdin:
            key, value = line.split()
            GLib.idle_add(settings.change, key, value)
        GLib.idle_add(loop.quit)

    threading.Thread(target=read_commands, daemon=True).start()
    loop.run()
    del name


if __name__ == "__main__":
    main()
