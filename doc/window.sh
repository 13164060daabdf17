#!/usr/bin/env bash
# Makes doc/window.png, the README's picture of the window: the program from
# a build tree (build/ unless told) on the tests' virtual desktop, its ball
# started and caught in flight, framed by the window manager.
#
#     doc/window.sh [BUILD_DIR]
set -u -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$(cd "${1:-$here/../build}" && pwd)/bouncing-ball
[[ -x $program ]] || { echo "window.sh: $program is missing; run 'make build' first" >&2; exit 1; }

source "$here/../tests/desktop.sh" window
desktop_need xdotool import convert
desktop_start_display 640x560x24

"$program" </dev/null >"$DESKTOP_TMP/program.log" 2>&1 &
pid=$!
desktop_before_end() { desktop_end_process "$pid"; }

window=""
find_window() { window=$(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null | head -n 1); [[ -n $window ]]; }
desktop_wait_for 20 find_window || desktop_fail "the program showed no window"
has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$window" ]]; }
desktop_wait_for 10 has_focus || desktop_fail "the window did not take the focus"

# The focus starts on Start: Space sets the ball going, and a moment later
# it is somewhere along its path.
xdotool key space
sleep 0.7
# The frame is the window manager's window around the program's own.
frame=$(xwininfo -id "$window" -children | awk '/Parent window id:/ { print $4 }')
import -silent -window "$frame" "$DESKTOP_TMP/window.png" || desktop_fail "the screenshot failed"
convert "$DESKTOP_TMP/window.png" -strip "$here/window.png" || desktop_fail "cannot write $here/window.png"
echo "window.sh: wrote $here/window.png"
