"""A stand-in for the desktop's accessibility bus launcher on a session bus:
it owns org.a11y.Bus, says that a screen reader is on, and hands out the
address it is given as the accessibility bus's, as the launcher does.

    a11y_service.py SESSION_BUS_ADDRESS HANDED_ADDRESS

It prints one line once it owns the name, and serves until it is ended.
"""

import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.a11y.Bus"
PATH = "/org/a11y/bus"
STATUS = "org.a11y.Status"


class Launcher(dbus.service.Object):
    def __init__(self, bus, handed):
        super().__init__(bus, PATH)
        self.handed = handed
        self.status = {"ScreenReaderEnabled": dbus.Boolean(True), "IsEnabled": dbus.Boolean(False)}

    @dbus.service.method(NAME, in_signature="", out_signature="s")
    def GetAddress(self):
        return self.handed

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != STATUS or name not in self.status:
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")
        return self.status[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.status if interface == STATUS else {}


def main():
    address, handed = sys.argv[1:3]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    launcher = Launcher(bus, handed)
    if bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit("the name %s is taken" % NAME)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    print("owning %s" % NAME, flush=True)
    loop.run()
    del launcher


if __name__ == "__main__":
    main()
