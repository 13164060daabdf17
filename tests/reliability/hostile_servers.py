"""Servers that a broken or hostile desktop may leave where the program looks
for its compositor or its session bus, each listening on a Unix socket and
serving every client in a thread of its own:

- silent: accepts and never answers;
- junk: sends 4 KiB of bytes that are not the protocol, then waits;
- endless: answers a Wayland client's registry with globals without end,
  never the round trip's reply;
- closing: closes each connection at once.

    server = HostileServer("junk", path)   # listening on return
    ...
    server.stop()
"""

import os
import random
import socket
import struct
import threading

MODES = ("silent", "junk", "endless", "closing")


class HostileServer:
    def __init__(self, mode, path):
        if mode not in MODES:
            raise ValueError("no such server: %s" % mode)
        self.mode, self.path = mode, path
        self.stopping = threading.Event()
        self.clients = []
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.listener.settimeout(0.1)
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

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
        except OSError:
            pass
        self.stopping.wait()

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
        try:
            os.unlink(self.path)
        except OSError:
            pass
