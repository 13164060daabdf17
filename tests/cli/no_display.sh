#!/usr/bin/env bash
# With no display to open, the program says so in one line on stderr and
# exits with code 1, instead of aborting with a core dump.
set -u
program=$1
stderr=$(mktemp)
trap 'rm -f "$stderr"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u QT_QPA_PLATFORM "$program" 2>"$stderr" </dev/null
code=$?
lines=$(grep -c . "$stderr")

fail=0
[ "$code" -eq 1 ] || { echo "exit code $code, expected 1"; fail=1; }
[ "$lines" -eq 1 ] || { echo "expected one line on stderr, got $lines:"; cat "$stderr"; fail=1; }
grep -q 'cannot open a display' "$stderr" || { echo "stderr does not say what went wrong:"; cat "$stderr"; fail=1; }
[ $fail -eq 0 ] && echo "no display: exit 1 with one line: $(cat "$stderr")"
exit $fail
