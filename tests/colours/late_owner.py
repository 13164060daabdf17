"""The bus's answer to "who owns the portal's name" comes late, after the
bus has already said that the name changed hands: the answer names a
portal that has gone, and the portal that owns the name now must still be
heard. A stand-in bus sits between the program and a real dbus-daemon,
passes every message on as it comes, and holds back only the answer to the
program's first question for the portal's owner, until the test lets it go.

    late_owner.py PROGRAM
"""

import os
import socket
import struct
import subprocess
import sys
import threading

import dbus

from looks import describe, faults, look
from harness import Failure
from harness.program import end_process
from harness.runner import run
from schemes import HERE, PORTAL_NAME, Bus, environment, rgb

DARK = ("#2d2d2d", "#f0f0f0")
BUS_NAME = "org.freedesktop.DBus"
METHOD_CALL, METHOD_RETURN, ERROR = 1, 2, 3
# Header fields of a D-Bus message, by their codes.
MEMBER, REPLY_SERIAL, DESTINATION = 3, 5, 6


def align(offset, boundary):
    return (offset + boundary - 1) // boundary * boundary


def message_size(data):
    """The whole length of the message that DATA starts with, or None while
    its fixed header is not all in."""
    if len(data) < 16:
        return None
    order = "<" if data[0:1] == b"l" else ">"
    body, fields = struct.unpack(order + "I", data[4:8])[0], struct.unpack(order + "I", data[12:16])[0]
    return align(16 + fields, 8) + body


def parse(message):
    """The type, serial, header fields and first string argument (or None)
    of one whole message."""
    order = "<" if message[0:1] == b"l" else ">"
    kind = message[1]
    body_length, serial, fields_length = struct.unpack(order + "III", message[4:16])

    def u32(at):
        return struct.unpack(order + "I", message[at:at + 4])[0]

    fields, at, end = {}, 16, 16 + fields_length
    while at < end:
        at = align(at, 8)
        code, signature_length = message[at], message[at + 1]
        signature = message[at + 2:at + 2 + signature_length].decode()
        at += 3 + signature_length
        if signature in ("s", "o"):
            at = align(at, 4)
            length = u32(at)
            fields[code] = message[at + 4:at + 4 + length].decode()
            at += 5 + length
        elif signature == "g":
            length = message[at]
            fields[code] = message[at + 1:at + 1 + length].decode()
            at += 2 + length
        elif signature == "u":
            at = align(at, 4)
            fields[code] = u32(at)
            at += 4
        else:
            raise Failure("the stand-in bus cannot read a header field of type %s" % signature)
    body = align(end, 8)
    first = None
    if body_length >= 4 and fields.get(8, "").startswith("s"):
        length = u32(body)
        first = message[body + 4:body + 4 + length].decode()
    return kind, serial, fields, first


class HoldingBus:
    """Listens at PATH and hands every connection on to the real bus at
    UPSTREAM, message for message in each direction, but for the answer to
    the first question for the portal's owner, which it keeps until
    release(). It declines to pass file descriptors, which no message here
    needs."""

    def __init__(self, path, upstream):
        self.upstream = upstream
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.address = "unix:path=" + path
        self.lock = threading.Lock()
        self.held = threading.Event()
        self.question = None
        self.answer = None
        self.answered = None
        self.released = False
        self.sockets = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            bus.connect(self.upstream)
            self.sockets += [client, bus]
            connection = {"client": client, "begun": False}
            threading.Thread(target=self.from_client, args=(connection, bus), daemon=True).start()
            threading.Thread(target=self.from_bus, args=(connection, bus), daemon=True).start()

    def send_to_client(self, connection, data):
        with self.lock:
            connection["client"].sendall(data)

    def from_client(self, connection, bus):
        client, data = connection["client"], b""
        try:
            # The login: lines, passed on as they are, but for the offer to
            # pass file descriptors, which the stand-in declines itself.
            while not connection["begun"]:
                chunk = client.recv(65536)
                if not chunk:
                    return
                data += chunk
                while b"\r\n" in data and not connection["begun"]:
                    line, data = data.split(b"\r\n", 1)
                    if line == b"NEGOTIATE_UNIX_FD":
                        self.send_to_client(connection, b"ERROR\r\n")
                        continue
                    if line.lstrip(b"\0") == b"BEGIN":
                        connection["begun"] = True
                    bus.sendall(line + b"\r\n")
            while True:
                size = message_size(data)
                while size is not None and len(data) >= size:
                    message, data = data[:size], data[size:]
                    kind, serial, fields, first = parse(message)
                    with self.lock:
                        if (self.question is None and kind == METHOD_CALL and fields.get(MEMBER) == "GetNameOwner"
                                and fields.get(DESTINATION) == BUS_NAME and first == PORTAL_NAME):
                            self.question = (id(connection), serial)
                    bus.sendall(message)
                    size = message_size(data)
                chunk = client.recv(65536)
                if not chunk:
                    return
                data += chunk
        except OSError:
            return
        finally:
            bus.close()

    def from_bus(self, connection, bus):
        data = b""
        try:
            while True:
                chunk = bus.recv(65536)
                if not chunk:
                    return
                if not connection["begun"]:
                    self.send_to_client(connection, chunk)
                    continue
                data += chunk
                size = message_size(data)
                while size is not None and len(data) >= size:
                    message, data = data[:size], data[size:]
                    kind, _, fields, first = parse(message)
                    with self.lock:
                        if (not self.released and self.answer is None and kind in (METHOD_RETURN, ERROR)
                                and self.question == (id(connection), fields.get(REPLY_SERIAL))):
                            self.answer, self.answered = (connection, message), first
                            self.held.set()
                        else:
                            connection["client"].sendall(message)
                    size = message_size(data)
        except OSError:
            return
        finally:
            connection["client"].close()

    def release(self):
        """Gives the held answer, ahead of anything the bus says after it."""
        with self.lock:
            self.released = True
            connection, message = self.answer
            connection["client"].sendall(message)

    def close(self):
        self.listener.close()
        for s in self.sockets:
            s.close()


def portal(bus, arguments, log):
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address)
    return subprocess.Popen([sys.executable, os.path.join(HERE, "portal.py"), *arguments, "--log", log], env=env,
                            stdin=subprocess.DEVNULL)


def owner(bus):
    try:
        return str(bus.connection.get_name_owner(PORTAL_NAME))
    except dbus.exceptions.DBusException:
        return ""


def main(t):
    home = os.path.join(t.tmp, "login")
    os.makedirs(home)
    bus = Bus(os.path.join(home, "bus"))
    holding = HoldingBus(os.path.join(home, "holding-bus"), os.path.join(home, "bus", "bus"))
    first = second = None
    try:
        # The first portal runs before the program starts; no portal is a
        # service that the bus could start, so only these two ever own the
        # name.
        first = portal(bus, ["--scheme", "0"], os.path.join(home, "first.log"))
        if not t.wait_for(20, lambda: owner(bus)):
            t.fail("the first stand-in portal did not take its name within 20 s")
        gone = owner(bus)
        env = dict(environment(t.desktop_env, home), DBUS_SESSION_BUS_ADDRESS=holding.address)
        t.start_app(env=env)
        if not holding.held.wait(20):
            t.fail("the program did not ask the bus who owns the portal's name")
        if holding.answered != gone:
            t.fail("the held answer names %s, not the first portal %s" % (holding.answered, gone))
        t.log("holding the bus's answer: the portal's name is owned by %s" % gone)

        # The name changes hands while the answer is held: the first portal
        # goes, the second takes the name, and the program, told so by the
        # bus, asks the second for its settings.
        end_process(first)
        first = None
        second = portal(bus, ["--scheme", "0"], os.path.join(home, "second.log"))
        if not t.wait_for(20, lambda: owner(bus) not in ("", gone)):
            t.fail("the second stand-in portal did not take its name within 20 s")
        now = owner(bus)
        if not t.wait_for(20, lambda: bus.control("Questions") >= 2):
            t.fail("the program did not ask the portal that owns the name now")
        t.log("the name went to %s, and the program asked it" % now)

        # The old answer comes now, then the new portal's change: the change
        # is the newer word, and the window shows it.
        face, text = rgb(DARK[0]), rgb(DARK[1])
        if not faults(look(t.grab()), face, text):
            t.fail("the window is dark before the portal says so: the change could not show")
        holding.release()
        bus.control("Change", "color-scheme", "1")
        seen = t.wait_for(10, lambda: (lambda s: s if not faults(s, face, text) else None)(look(t.grab())))
        if not seen:
            last = look(t.grab())
            t.fail("after the bus's late answer, the portal that owns the name is not heard: the window does not "
                   "turn %s / %s within 10 s: %s" % (DARK[0], DARK[1], describe(last)))
        t.log("the portal that owns the name now was heard after the late answer")
        t.stop_app()
    finally:
        for process in (first, second):
            if process is not None:
                end_process(process)
        holding.close()
        bus.close()


run(main)
