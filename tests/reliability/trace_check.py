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
session bus at SESSION-BUS-ADDRESS, as on a desktop; with "none" for it, to no
bus at all. No process that the program starts (a fork, not a thread of its
own) may outlive it.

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
# Processes the program started, each with the line of its end, if any, and
# the order in which ends came, to tell which outlived the program.
started = {}
ends = []
pending_forks = set()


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
            pid = line.split(None, 1)[0]
            ends.append(pid)
            if pid == program_pid:
                exits.append(line)
            continue
        match = CALL.match(line)
        if not match:
            # A resumed call: its arguments were on the first line, and its
            # result comes now: for a fork, the new process's id.
            resumed = re.match(r"^\d+\s+<\.\.\. (clone3?|fork|vfork) resumed>.*= (\d+)$", line)
            parent = line.split(None, 1)[0]
            if resumed and parent in pending_forks:
                pending_forks.discard(parent)
                started[resumed.group(2)] = None
            continue
        call, args = match.group(2), match.group(3)
        if call in ("clone", "clone3", "fork", "vfork"):
            # A thread of the program's own shares its memory and its id.
            if "CLONE_THREAD" not in args:
                child = re.search(r"= (\d+)$", line)
                if child:
                    started[child.group(1)] = None
                else:
                    pending_forks.add(line.split(None, 1)[0])
            continue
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

# A process outlives the program when its end is not in the trace, or comes
# after the program's.
program_end = ends.index(program_pid) if program_pid in ends else len(ends)
outliving = [pid for pid in started if pid not in ends[:program_end]]
print("processes started: %d" % len(started))
print("processes that outlived the program: %d" % len(outliving))

if written:
    failures.append("the program wrote files")
if outliving:
    failures.append("processes the program started outlived it: %s" % ", ".join(outliving))
if inet or inet_connects:
    failures.append("the program used the network")
bus = re.search(r"unix:(path|abstract)=([^,]+)", bus_address)
x_display = re.compile(r"@?/tmp/\.X11-unix/X\d+")
if bus_address == "none":
    # The name service's socket answers the user's name, which the toolkit
    # asks for; anything else would be a bus.
    buses = [peer for peer in unix_peers if not x_display.fullmatch(peer) and not peer.endswith("/nscd/socket")]
    if buses:
        failures.append("with no session bus about the program connected to %s" % ", ".join(buses))
elif not bus:
    failures.append("the session bus address %r names no Unix socket" % bus_address)
elif ("@" if bus.group(1) == "abstract" else "") + bus.group(2) not in unix_peers:
    failures.append("the program never connected to the session bus at %s" % bus.group(2))
if not any(x_display.fullmatch(peer) for peer in unix_peers):
    failures.append("the program never connected to an X display: the trace is not of a whole run")
if not exits:
    failures.append("the trace ends before the program did")
else:
    print("the program: " + exits[0].split("+++")[1].strip())
for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
