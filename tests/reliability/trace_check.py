#!/usr/bin/python3
"""Reads a log of `strace -f -y` over the program and tells what it wrote and
which sockets it opened.

Usage: trace_check.py LOG SESSION-BUS-ADDRESS PLATFORM-PATH...

A file counts as written when the program opens it with O_WRONLY, O_RDWR,
O_CREAT or O_TRUNC, or creates, truncates, renames, removes or makes it (a
directory too), whether the call succeeds or not: an attempt shows that the
program means to write. Paths under a PLATFORM-PATH belong to the platform the
program runs on, not to the program, and are listed apart. An AF_INET or
AF_INET6 socket counts as network use. The program must have connected to the
session bus at SESSION-BUS-ADDRESS, as on a desktop.

Prints the counts; exits 1 when anything was written outside the platform's
paths, any inet socket was opened, or the trace does not show a whole run.
"""

import re
import sys

log_path, bus_address, *platform = sys.argv[1:]
platform = [p.rstrip("/") for p in platform]

CALL = re.compile(r"^(\d+)\s+(\w+)\((.*)$")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
FD_PATH = re.compile(r"^(?:\d+|AT_FDCWD)<([^>]*)>")
WRITE_FLAGS = re.compile(r"\bO_(WRONLY|RDWR|CREAT|TRUNC)\b")
PATH_CALLS = {"creat", "truncate", "rename", "renameat", "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat"}

written, platform_written, inet, inet_connects, unix_peers = [], [], [], [], []
opened_paths = 0
exits = []
program_pid = None


def strings(args):
    return STRING.findall(args)


def directory_of(args):
    """The directory an *at call starts from: its first argument, shown by -y."""
    first = args.split(",", 1)[0].strip()
    match = FD_PATH.match(first)
    return match.group(1) if match else None


def in_platform(path):
    return any(path == p or path.startswith(p + "/") for p in platform)


def note_write(call, path, line):
    (platform_written if in_platform(path) else written).append((call, path, line))


def full(path, args):
    if path.startswith("/"):
        return path
    base = directory_of(args)
    return (base.rstrip("/") + "/" + path) if base else path


with open(log_path, encoding="utf-8", errors="replace") as log:
    for line in log:
        line = line.rstrip("\n")
        if program_pid is None:
            # strace -D keeps the program as the process it started, so the
            # first line is the program's own.
            program_pid = line.split(None, 1)[0]
        if "+++ exited with" in line or "+++ killed by" in line:
            if line.split(None, 1)[0] == program_pid:
                exits.append(line)
            continue
        match = CALL.match(line)
        if not match:
            continue  # a resumed call: its arguments were on the first line
        call, args = match.group(2), match.group(3)
        paths = strings(args)
        if call in ("open", "openat", "openat2"):
            if not paths:
                continue
            opened_paths += 1
            # The flags follow the path, which could hold any text itself.
            if WRITE_FLAGS.search(args[STRING.search(args).end():]):
                note_write(call, full(paths[0], args), line)
        elif call in PATH_CALLS:
            for path in paths:
                note_write(call, full(path, args), line)
        elif call == "ftruncate":
            note_write(call, directory_of(args) or args.split(",", 1)[0], line)
        elif call == "socket":
            if re.match(r"\s*(AF|PF)_INET6?\b", args):
                inet.append(line)
        elif call == "connect":
            if re.search(r"sa_family=AF_INET6?\b", args):
                inet_connects.append(line)
            peer = re.search(r'sun_path=(@?"[^"]*")', args)
            if peer:
                unix_peers.append(peer.group(1).replace('"', ""))

failures = []
print("files opened: %d" % opened_paths)
print("files written outside the platform's paths: %d" % len(written))
for call, path, line in written:
    print("  %s %s   [%s]" % (call, path, line))
print("files written in the platform's paths: %d" % len(platform_written))
for call, path, line in platform_written:
    print("  %s %s" % (call, path))
print("inet sockets: %d" % len(inet))
print("inet connections: %d" % len(inet_connects))
for line in inet + inet_connects:
    print("  " + line)
print("unix sockets connected to: %s" % ", ".join(unix_peers))

if written:
    failures.append("the program wrote files")
if inet or inet_connects:
    failures.append("the program used the network")
bus = re.search(r"unix:(path|abstract)=([^,]+)", bus_address)
if not bus:
    failures.append("the session bus address %r names no Unix socket" % bus_address)
elif ("@" if bus.group(1) == "abstract" else "") + bus.group(2) not in unix_peers:
    failures.append("the program never connected to the session bus at %s" % bus.group(2))
if not any(re.fullmatch(r"@?/tmp/\.X11-unix/X\d+", peer) for peer in unix_peers):
    failures.append("the program never connected to an X display: the trace is not of a whole run")
if not exits:
    failures.append("the trace ends before the program did")
else:
    print("the program: " + exits[0].split("+++")[1].strip())
for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
