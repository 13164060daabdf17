"""Servers that a broken or hostile desktop may leave where the program looks
for its compositor or its session bus, each listening on a Unix socket and
serving every client in a thread of its own:

- silent: accepts and never answers;
- junk: sends 4 KiB of bytes that are not the protocol, then waits;
- endless: answers a Wayland client's registry with globals without end,
  never the round trip's reply;
- closing: closes each connection at once;
- ok-then-silent: answers a D-Bus client's AUTH with OK, then nothing;
- no-hello: goes through a D-Bus client's whole authentication (OK, the
  file descriptor negotiation, BEGIN) and never answers its Hello;
- rejecting: answers every line of a D-Bus client with REJECTED EXTERNAL,
  so that no way of logging in is left to it;
- erring: answers a D-Bus client's AUTH with ERROR, then nothing;
- unending-line: answers a D-Bus client's AUTH with the start of a line
  that never ends, then nothing;
- overlong-line: answers a D-Bus client's AUTH with 64 KiB of one line,
  more than libdbus takes of a line, then nothing;
- full: never accepts, its queue kept full, so that a client's connect
  waits for ever.

A path of "tcp" listens on a free port of 127.0.0.1 instead, its number in
`port`; nonce_file() writes the file a nonce-tcp: address names.

    server = HostileServer("junk", path)   # listening on return
    ...
    server.stop()

DelayingProxy stands in front of a real bus and holds back each answer of
the bus for a while before passing it on; it counts the clients whose Hello
it passed, so that a test sees that a program used the bus.

Run as a script (MODE PATH, or proxy DELAY PATH UPSTREAM), a server prints
its address on one line once it listens and serves until it is killed.
"""

import os
import random
import signal
import socket
import struct
import sys
import threading
import time

MODES = ("silent", "junk", "endless", "closing", "ok-then-silent", "no-hello", "rejecting", "erring", "unending-line",
         "overlong-line", "full")
GUID = b"0123456789abcdef0123456789abcdef"


def escaped(value):
    """VALUE as a D-Bus address writes it: every byte but a few as %XX."""
    keep = b"-_/.\\*"
    return "".join(chr(b) if chr(b).isalnum() and b < 128 or b in keep else "%%%02x" % b
                   for b in os.fsencode(value))


class HostileServer:
    def __init__(self, mode, path):
        if mode not in MODES:
            raise ValueError("no such server: %s" % mode)
        self.mode, self.path, self.port = mode, path, None
        self.stopping = threading.Event()
        self.clients = []
        if path == "tcp":
            self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.listener.bind(("127.0.0.1", 0))
            self.port = self.listener.getsockname()[1]
            self.address = "tcp:host=127.0.0.1,port=%d" % self.port
        else:
            self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.listener.bind(path)
            self.address = "unix:path=" + escaped(path)
        if mode == "full":
            self.fill()
            return
        self.listener.listen(16)
        self.listener.settimeout(0.1)
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    def fill(self):
        """Listens with no room in the queue and takes up the one place
        there is, so that the next connect waits."""
        self.listener.listen(0)
        family = self.listener.family
        while True:
            filler = socket.socket(family, socket.SOCK_STREAM)
            filler.setblocking(False)
            self.clients.append(filler)
            try:
                filler.connect(self.listener.getsockname())
            except (BlockingIOError, InterruptedError):
                return
            if family == socket.AF_INET and len(self.clients) > 8:
                return

    def nonce_file(self, path):
        """Writes a nonce file for a nonce-tcp: address to this server and
        returns that address."""
        with open(path, "wb") as f:
            f.write(os.urandom(16))
        return "nonce-tcp:host=127.0.0.1,port=%d,noncefile=%s" % (self.port, escaped(path))

    def accept(self):
        while not self.stopping.is_set():
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self.clients.append(client)
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        try:
            if self.mode == "closing":
                client.close()
            elif self.mode == "junk":
                client.sendall(random.Random(4).randbytes(4096))
            elif self.mode == "endless":
                self.endless(client)
            elif self.mode in ("ok-then-silent", "no-hello", "rejecting", "erring", "unending-line", "overlong-line"):
                self.login(client)
        except OSError:
            pass
        self.stopping.wait()

    def login(self, client):
        """The server's side of a D-Bus login, as far as the mode goes; what
        comes after is read and dropped."""
        received = b""
        answering = True
        while not self.stopping.is_set():
            data = client.recv(4096)
            if not data:
                return
            if not answering:
                continue
            received += data
            while answering and b"\r\n" in received:
                line, received = received.split(b"\r\n", 1)
                line = line.lstrip(b"\0")
                if self.mode == "rejecting":
                    client.sendall(b"REJECTED EXTERNAL\r\n")
                elif self.mode == "erring":
                    client.sendall(b"ERROR\r\n")
                    answering = False
                elif self.mode == "unending-line":
                    client.sendall(b"O" * 600)
                    answering = False
                elif self.mode == "overlong-line":
                    client.sendall(b"O" * 65536)
                    answering = False
                elif line.startswith(b"AUTH"):
                    client.sendall(b"OK " + GUID + b"\r\n")
                    answering = self.mode == "no-hello"
                elif line.startswith(b"NEGOTIATE_UNIX_FD"):
                    client.sendall(b"AGREE_UNIX_FD\r\n")
                elif line.startswith(b"BEGIN"):
                    answering = False

    def endless(self, client):
        """wl_registry.global events for the client's first new object, the
        registry that a client asks for first, until the client goes."""
        registry = 2
        name = 0
        while not self.stopping.is_set():
            name += 1
            interface = b"wl_output\0"
            padded = interface + b"\0" * (-len(interface) % 4)
            body = struct.pack("<II", name, len(interface)) + padded + struct.pack("<I", 1)
            client.sendall(struct.pack("<II", registry, (8 + len(body)) << 16 | 0) + body)

    def stop(self):
        self.stopping.set()
        self.listener.close()
        for client in self.clients:
            try:
                client.close()
            except OSError:
                pass
        if self.path != "tcp":
            try:
                os.unlink(self.path)
            except OSError:
                pass


class DelayingProxy:
    """Listens at PATH and passes each client on to the bus at the Unix
    socket UPSTREAM, holding each answer of the bus back for DELAY seconds.
    `hellos` counts the clients that sent their Hello."""

    def __init__(self, path, upstream, delay):
        self.path, self.upstream, self.delay = path, upstream, delay
        self.hellos = 0
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.sockets = []
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.listener.settimeout(0.1)
        self.address = "unix:path=" + escaped(path)
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while not self.stopping.is_set():
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                bus.connect(self.upstream)
            except OSError:
                client.close()
                continue
            self.sockets += [client, bus]
            threading.Thread(target=self.requests, args=(client, bus), daemon=True).start()
            threading.Thread(target=self.answers, args=(bus, client), daemon=True).start()

    def requests(self, client, bus):
        """Passes on what the client sends at once, and notes its Hello: the
        method's name as the message header marshals it."""
        seen = b""
        counted = False
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                if not counted:
                    seen = (seen + data)[-4096:]
                    if b"\x05\x00\x00\x00Hello\x00" in seen:
                        counted = True
                        with self.lock:
                            self.hellos += 1
                bus.sendall(data)
        except OSError:
            pass
        for end in (bus, client):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def answers(self, bus, client):
        """Passes on each answer of the bus DELAY seconds after it came."""
        try:
            while True:
                data = bus.recv(65536)
                if not data:
                    break
                time.sleep(self.delay)
                client.sendall(data)
        except OSError:
            pass
        try:
            client.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def stop(self):
        self.stopping.set()
        self.listener.close()
        for end in self.sockets:
            try:
                end.close()
            except OSError:
                pass
        try:
            os.unlink(self.path)
        except OSError:
            pass


def serve(arguments):
    """MODE PATH, or proxy DELAY PATH UPSTREAM: listens, prints the address
    and serves until a signal ends it."""
    if arguments[0] == "proxy":
        server = DelayingProxy(arguments[2], arguments[3], float(arguments[1]))
    else:
        server = HostileServer(arguments[0], arguments[1])
    print(server.address, flush=True)
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
    server.stop()


if __name__ == "__main__":
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
    serve(sys.argv[1:])
