#!/usr/bin/env bash
# The platform the program starts on beside a Wayland compositor:
#
#   weston, which draws no window frames, with its XWayland: the window turns
#     up as an X11 window on weston's X display, framed by the compositor;
#   the same with QT_QPA_PLATFORM=wayland: the user's choice wins, and the
#     window is a Wayland one;
#   sway, which draws the frames, with an X server at hand as well: the
#     window stays on Wayland.
#
# Each run logs the program's Wayland requests (WAYLAND_DEBUG): a window on
# Wayland is an xdg_surface's get_toplevel there. sway refuses to run as
# root, so it runs as nobody, in a runtime folder of that user's.
#
#     platform_choice.sh PATH-TO-bouncing-ball
set -u -o pipefail
program=${1:?usage: platform_choice.sh PATH-TO-bouncing-ball}
source "$(dirname "$0")/../desktop.sh" platform_choice
desktop_need weston sway setpriv xdotool

compositor="" app=""
desktop_before_end() {
    desktop_end_process "$app"
    desktop_end_process "$compositor"
}

fail() {
    echo "FAIL [platform_choice]: $*" >&2
    for log in "$DESKTOP_TMP"/*.log; do
        [[ -s $log ]] && { echo "--- $(basename "$log") (last lines) ---"; tail -n 15 "$log"; } >&2
    done
    exit 1
}

# start_app NAME ENV...: starts the program with the environment ENV added,
# its output and Wayland log in NAME.log.
start_app() {
    local name=$1
    shift
    env "$@" WAYLAND_DEBUG=client "$program" </dev/null >"$DESKTOP_TMP/$name.log" 2>&1 &
    app=$!
}
on_wayland() { grep -q 'get_toplevel(' "$DESKTOP_TMP/$1.log"; }
x11_window() { [[ -n $(DISPLAY=$1 xdotool search --all --onlyvisible --pid "$app" 2>/dev/null) ]]; }
stop_app() {
    desktop_end_process "$app"
    app=""
}

# ---------------------------------------------------------------- weston

weston --backend=headless-backend.so --socket=wayland-weston --idle-time=0 --xwayland \
    >"$DESKTOP_TMP/weston.log" 2>&1 &
compositor=$!
desktop_wait_for 10 test -S "$XDG_RUNTIME_DIR/wayland-weston" || fail "weston did not start"
desktop_wait_for 10 grep -q 'xserver listening on display :' "$DESKTOP_TMP/weston.log" ||
    fail "weston's XWayland did not start"
weston_x=$(grep -o 'xserver listening on display :[0-9]*' "$DESKTOP_TMP/weston.log" | grep -o ':[0-9]*$')
session=(WAYLAND_DISPLAY=wayland-weston XDG_SESSION_TYPE=wayland DISPLAY="$weston_x")

start_app weston "${session[@]}"
desktop_wait_for 20 x11_window "$weston_x" ||
    fail "under weston, which draws no frames, no X11 window of the program turned up on $weston_x"
on_wayland weston && fail "under weston the program made a Wayland window as well"
echo "platform_choice: under weston the window is an X11 one on weston's display $weston_x"
stop_app

start_app weston-forced "${session[@]}" QT_QPA_PLATFORM=wayland
desktop_wait_for 20 on_wayland weston-forced ||
    fail "with QT_QPA_PLATFORM=wayland under weston the program made no Wayland window"
x11_window "$weston_x" && fail "with QT_QPA_PLATFORM=wayland the program made an X11 window"
echo "platform_choice: with QT_QPA_PLATFORM=wayland the window is a Wayland one"
stop_app
desktop_end_process "$compositor"
compositor=""

# ---------------------------------------------------------------- sway

runtime=$DESKTOP_TMP/sway-runtime
mkdir -m 700 "$runtime" && chown nobody:nogroup "$runtime" || fail "cannot make nobody's runtime folder"
chmod 755 "$DESKTOP_TMP"
printf '# Nothing: the headless output and sway'"'"'s defaults.\n' >"$runtime/config"
chown nobody:nogroup "$runtime/config"
setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$runtime/config" </dev/null >"$DESKTOP_TMP/sway.log" 2>&1 &
compositor=$!
sway_socket() { compgen -G "$runtime/wayland-[0-9]" >/dev/null; }
desktop_wait_for 10 sway_socket || fail "sway did not start"
socket=$(compgen -G "$runtime/wayland-[0-9]" | head -n 1)
# An X server at hand too, so that the program could have gone to X11.
desktop_start_display

start_app sway WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland DISPLAY="$DISPLAY"
desktop_wait_for 20 on_wayland sway || fail "under sway, which draws the frames, the program made no Wayland window"
x11_window "$DISPLAY" && fail "under sway the program made an X11 window"
echo "platform_choice: under sway the window stays on Wayland, with $DISPLAY at hand"
stop_app
