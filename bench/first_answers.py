"""How long a desktop's servers take to answer a new client, asked over raw
sockets with nothing of libwayland or libdbus in between, so that the time
is the server's and the kernel's alone.

    wayland_round_trip(path, seconds)  a client's first registry round trip
    bus_login(path, seconds)           a whole D-Bus login, up to Hello's reply

Each gives the time in milliseconds from the first connect to the answer,
and what was learnt on the way; None for the time where no answer came
within SECONDS. A connect refused at first is tried again until the time is
up: a server binds its socket, which makes it appear, a moment before it
listens on it.

Also runnable on its own, for a look at a running desktop:

    first_answers.py wayland PATH | bus PATH
"""

import os
import socket
import struct
import sys
import time


def _connect(path, deadline):
    """A connected stream socket to PATH, or None by DEADLINE; and how many
    connects were refused before."""
    refused = 0
    while True:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(max(0.001, deadline - time.monotonic()))
        try:
            s.connect(path)
            return s, refused
        except (ConnectionRefusedError, FileNotFoundError):
            s.close()
            refused += 1
            if time.monotonic() >= deadline:
                return None, refused
            time.sleep(0.002)
        except OSError:
            s.close()
            return None, refused


def _receive(s, deadline):
    left = deadline - time.monotonic()
    if left <= 0:
        raise TimeoutError
    s.settimeout(left)
    data = s.recv(65536)
    if not data:
        raise ConnectionError("the server closed the connection")
    return data


# ------------------------------------------------------------------ Wayland

def _wayland_message(sender, opcode, *words):
    body = b"".join(struct.pack("<I", w) for w in words)
    return struct.pack("<II", sender, ((8 + len(body)) << 16) | opcode) + body


def wayland_round_trip(path, seconds):
    """Sends wl_display.get_registry and wl_display.sync, as a client's first
    requests, and reads until the sync's callback is done. Returns a dict:
    ms (None without an answer), globals (the interfaces announced before
    the answer), refused (connects refused first), error (why not)."""
    start = time.monotonic()
    deadline = start + seconds
    result = {"ms": None, "globals": [], "refused": 0, "error": None}
    s, result["refused"] = _connect(path, deadline)
    if s is None:
        result["error"] = "no connection"
        return result
    registry, callback = 2, 3
    try:
        s.sendall(_wayland_message(1, 1, registry) + _wayland_message(1, 0, callback))
        buffer = b""
        while True:
            buffer += _receive(s, deadline)
            while len(buffer) >= 8:
                sender, word = struct.unpack_from("<II", buffer)
                size, opcode = word >> 16, word & 0xFFFF
                if size < 8 or len(buffer) < size:
                    break
                body, buffer = buffer[8:size], buffer[size:]
                if sender == registry and opcode == 0:  # global(name, interface, version)
                    length = struct.unpack_from("<I", body, 4)[0]
                    result["globals"].append(body[8:8 + length - 1].decode(errors="replace"))
                elif sender == callback and opcode == 0:  # done
                    result["ms"] = (time.monotonic() - start) * 1000
                    return result
                elif sender == 1 and opcode == 0:  # wl_display.error
                    result["error"] = "the compositor sent an error"
                    return result
    except TimeoutError:
        result["error"] = "no answer within %g s" % seconds
    except OSError as e:
        result["error"] = str(e)
    finally:
        s.close()
    return result


# ------------------------------------------------------------------ D-Bus

def _pad(data, to):
    return data + b"\0" * (-len(data) % to)


def _field(code, signature, value):
    """One header field: its code, its one-type signature, a string value."""
    encoded = value.encode()
    return (struct.pack("<BB", code, 1) + signature.encode() + b"\0" + struct.pack("<I", len(encoded))
            + encoded + b"\0")


def _hello():
    """org.freedesktop.DBus.Hello as a little-endian method call, serial 1.
    Each header field starts on 8 bytes; the array's length ends with the
    last field, before the padding of the header."""
    fields = [_field(1, "o", "/org/freedesktop/DBus"), _field(6, "s", "org.freedesktop.DBus"),
              _field(2, "s", "org.freedesktop.DBus"), _field(3, "s", "Hello")]
    array = b"".join(_pad(f, 8) for f in fields[:-1]) + fields[-1]
    header = struct.pack("<cBBBIII", b"l", 1, 0, 1, 0, 1, len(array)) + array
    return _pad(header, 8)


def bus_login(path, seconds):
    """Logs in to the bus at PATH as libdbus does: the nul byte, AUTH
    EXTERNAL with the user's id, BEGIN and Hello, then reads until Hello's
    reply. Returns a dict: ms (None without an answer), auth_ms (to the
    server's OK), name (the unique name the bus gave), refused, error."""
    start = time.monotonic()
    deadline = start + seconds
    result = {"ms": None, "auth_ms": None, "name": None, "refused": 0, "error": None}
    s, result["refused"] = _connect(path, deadline)
    if s is None:
        result["error"] = "no connection"
        return result
    try:
        s.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
        line = b""
        while b"\r\n" not in line:
            line += _receive(s, deadline)
            if len(line) > 512:
                raise ConnectionError("the server's first line runs on")
        if not line.startswith(b"OK "):
            result["error"] = "refused: %r" % line.strip()
            return result
        result["auth_ms"] = (time.monotonic() - start) * 1000
        s.sendall(b"BEGIN\r\n" + _hello())
        buffer = b""
        while True:
            buffer += _receive(s, deadline)
            while len(buffer) >= 16:
                kind, body_length, _serial, fields_length = struct.unpack_from("<xBxxIII", buffer)
                total = 16 + fields_length + (-fields_length % 8) + body_length
                if len(buffer) < total:
                    break
                message, buffer = buffer[:total], buffer[total:]
                if kind in (2, 3) and _reply_serial(message, fields_length) == 1:
                    if kind == 3:
                        result["error"] = "Hello was answered with an error"
                        return result
                    result["ms"] = (time.monotonic() - start) * 1000
                    body = message[16 + fields_length + (-fields_length % 8):]
                    length = struct.unpack_from("<I", body)[0]
                    result["name"] = body[4:4 + length].decode(errors="replace")
                    return result
    except TimeoutError:
        result["error"] = "no answer within %g s" % seconds
    except OSError as e:
        result["error"] = str(e)
    finally:
        s.close()
    return result


def _reply_serial(message, fields_length):
    """The REPLY_SERIAL header field (code 5, type u) of a little-endian
    message, or None."""
    at, end = 16, 16 + fields_length
    while at + 4 <= end:
        code, signature_length = message[at], message[at + 1]
        signature = message[at + 2:at + 2 + signature_length]
        at = at + 2 + signature_length + 1
        if signature in (b"s", b"o"):
            at += -at % 4
            length = struct.unpack_from("<I", message, at)[0]
            at += 4 + length + 1
        elif signature == b"g":
            at += 1 + message[at] + 1
        elif signature == b"u":
            at += -at % 4
            if code == 5:
                return struct.unpack_from("<I", message, at)[0]
            at += 4
        else:
            return None
        at += -at % 8
    return None


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("wayland", "bus"):
        sys.exit("usage: first_answers.py wayland PATH | bus PATH")
    ask = wayland_round_trip if sys.argv[1] == "wayland" else bus_login
    print(ask(sys.argv[2], 10))
