#!/usr/bin/env bash
# Runs a command as on a Wayland desktop: under a headless weston of its own,
# with no X display at all, inside a private D-Bus session with the
# accessibility bus (through which the test drives the program, since the
# compositor owns the input there).
set -u -o pipefail
source "$(dirname "$0")/../desktop.sh" wayland

weston=""
desktop_before_end() { desktop_end_process "$weston"; }

socket=wayland-bouncing-ball
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --shell=desktop-shell.so \
    >"$DESKTOP_TMP/weston.log" 2>&1 &
weston=$!
desktop_wait_for 10 test -S "$XDG_RUNTIME_DIR/$socket" ||
    { cat "$DESKTOP_TMP/weston.log"; desktop_fail "weston did not start"; }

# What a Wayland session tells its programs; the toolkit picks its Wayland
# platform from it.
export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
desktop_start_bus
desktop_start_a11y_bus
desktop_run "$@"
