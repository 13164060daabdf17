#!/usr/bin/env bash
# Runs every benchmark and prints one table: bench/run.sh [BUILD_DIR]
# (`make bench` builds the programs first and then calls this).
#
# It starts a virtual X display of its own (Xvfb on a free display number,
# reachable only with its own cookie) with openbox as window manager, then
# hands over to driver.py, which runs the programs on it and on the
# toolkit's offscreen platform. Everything started here is ended on exit.
# BENCH_REPS (default 3) sets how many times each measurement is repeated.
set -u -o pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 1
for program in bouncing-ball bench_probe bench_baseline bench_baseline_probe bench_stepball bench_wakefloor; do
    [[ -x $build/$program ]] || { echo "bench: $build/$program is missing; run 'make bench'" >&2; exit 1; }
done
for tool in Xvfb xauth mcookie openbox xdotool xprop strace valgrind python3; do
    command -v "$tool" >/dev/null || { echo "bench: '$tool' is not installed; run 'make bench'" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/bouncing-ball-bench.XXXXXX") || exit 1
xvfb="" wm=""
cleanup() {
    [[ -n $wm ]] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Nothing of the caller's desktop may leak in.
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE \
    QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# A screen large enough for six windows side by side, for the memory run.
cookie=$(mcookie)
xauth -q -f "$tmp/server.auth" add :0 . "$cookie" 2>/dev/null
Xvfb -displayfd 3 -auth "$tmp/server.auth" -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$tmp/display" </dev/null >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do
    grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null && break
    sleep 0.05
done
grep -q '^[0-9][0-9]*$' "$tmp/display" || { echo "bench: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$tmp/display")" XAUTHORITY="$tmp/client.auth"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie" 2>/dev/null

openbox </dev/null >"$tmp/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    { echo "bench: openbox did not start" >&2; cat "$tmp/openbox.log" >&2; exit 1; }

/usr/bin/python3 "$here/driver.py" "$build" "$tmp"
(( $? == 0 )) && /usr/bin/python3 "$here/plot.py" "$build/bench-results.json"  # then the picture, beside the raw results
