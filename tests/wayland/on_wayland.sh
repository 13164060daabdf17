#!/usr/bin/env bash
# Runs a command as on a Wayland desktop: under a headless weston of its own,
# with no X display at all, inside a private D-Bus session with the
# accessibility bus (through which the test drives the program, since the
# compositor owns the input there).
set -u -o pipefail

tmp=$(mktemp -d "${TMPDIR:-/tmp}/bouncing-ball-wayland.XXXXXX") || exit 1
weston=""
cleanup() {
    [ -n "$weston" ] && kill "$weston" 2>/dev/null && wait "$weston" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

unset DISPLAY XAUTHORITY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR DBUS_SESSION_BUS_ADDRESS
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

socket=wayland-bouncing-ball
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --shell=desktop-shell.so \
    >"$tmp/weston.log" 2>&1 &
weston=$!
for _ in $(seq 200); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    sleep 0.05
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "weston did not start"; cat "$tmp/weston.log"; exit 1; }

# What a Wayland session tells its programs; the toolkit picks its Wayland
# platform from it.
export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
dbus-run-session -- bash -c '
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
        { echo "the accessibility bus did not start"; exit 1; }
    "$@"' _ "$@" 2> >(grep -v "Failed to set fd limit" >&2)
