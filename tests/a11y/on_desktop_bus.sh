#!/usr/bin/env bash
# Runs a command as on a desktop with a screen reader about: on a virtual X
# display of its own with a window manager, inside a private D-Bus session
# with the accessibility bus, and with the toolkit's accessibility switched on.
set -u -o pipefail

tmp=$(mktemp -d "${TMPDIR:-/tmp}/bouncing-ball-a11y.XXXXXX") || exit 1
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR DBUS_SESSION_BUS_ADDRESS
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Xvfb picks a free display and writes its number to the pipe.
exec {fd}<> <(:)
# -noreset: the server must not reset when a short-lived client such as
# xprop disconnects while openbox is still starting.
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 20 -u "$fd" number || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=":$number"

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Inside the session, as a desktop does at login: start the accessibility
# bus (the toolkit only joins one that is already there) and openbox, which
# gives windows the focus.
openbox_rc="$(cd "$(dirname "$0")/../e2e" && pwd)/openbox-rc.xml"
dbus-run-session -- bash -c '
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
        { echo "the accessibility bus did not start"; exit 1; }
    openbox --config-file "$1" >"$2" 2>&1 &
    wm=$!
    shift 2
    ready=""
    for _ in $(seq 400); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && { ready=1; break; }
        sleep 0.05
    done
    [ -n "$ready" ] || { echo "openbox did not come up"; exit 1; }
    "$@"
    code=$?
    kill $wm 2>/dev/null
    exit $code' _ "$openbox_rc" "$tmp/openbox.log" "$@" 2> >(grep -v "Failed to set fd limit" >&2)
code=$?
[ $code -eq 0 ] || { echo "--- openbox said:"; cat "$tmp/openbox.log"; }
exit $code
