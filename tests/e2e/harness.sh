# Shared machinery of the end-to-end tests; each test sources it with the
# program's path as its first argument.
#
# A test gets its own virtual X display (Xvfb on a free display number) with
# openbox as window manager, starts the real program on it, drives it only
# with XTEST input from xdotool, and reads only what an X client can see:
# window properties, screenshots and the program's exit code. Everything the
# harness starts is ended by an exit trap, also when a test fails half-way.

set -u -o pipefail

E2E_PROGRAM=${1:?usage: $0 PATH-TO-bouncing-ball}
E2E_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_NAME=$(basename "$0" .sh)
E2E_T0=${EPOCHREALTIME/./}
if [[ ! -x $E2E_PROGRAM ]]; then
    echo "FAIL: $E2E_PROGRAM is not an executable program" >&2
    exit 1
fi
for tool in Xvfb xauth mcookie openbox xdotool xprop xwininfo import convert od awk; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: the end-to-end tests need '$tool', which is not installed" >&2
        exit 1
    fi
done

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/bouncing-ball-e2e.XXXXXX") || exit 1
E2E_XVFB_PID=""
E2E_WM_PID=""
E2E_APP_PID=""
E2E_WRAPPER_PID=""
E2E_APP_RUN=0
E2E_FAILED=0
# A screenshot of the display is left here when a test fails; a stale one
# from an earlier run would only mislead.
E2E_FAILURE_SHOT="$PWD/$E2E_NAME-failure.png"
rm -f "$E2E_FAILURE_SHOT"

# The window's stored layout, in client coordinates, as the tests use it.
PANEL_X=32 PANEL_Y=16 PANEL_W=337 PANEL_H=225
BALL_SIZE=25 BALL_LEFT=128 BALL_TOP=32
START_BUTTON="104 296"
STOP_BUTTON="104 348"
CLOSE_BUTTON="104 400"
# The centre of colour item I (0 = Red .. 7 = Lime) is 8+35, 13+17*I+8
# inside the group at 240,272; the click goes onto the item's caption.
colour_item_centre() { echo "$((240 + 8 + 35)) $((272 + 13 + 17 * $1 + 8))"; }

# Nothing of the caller's desktop may leak in: no display, no toolkit
# platform or scaling choice, no user settings of Qt or openbox.
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE \
    QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING \
    SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
export HOME="$E2E_TMP/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Each line tells the seconds since the test began, to show where time goes.
e2e_log() {
    local t=${EPOCHREALTIME/./}
    printf '[%s %d.%03ds] %s\n' "$E2E_NAME" $(((t - E2E_T0) / 1000000)) $(((t - E2E_T0) / 1000 % 1000)) "$*"
}

# Stops one process the harness started: politely first, then for sure.
e2e_end_process() {
    local pid=$1
    [[ -n $pid ]] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    local i
    for i in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

e2e_cleanup() {
    if ((E2E_FAILED)) && [[ -n ${DISPLAY:-} ]]; then
        import -silent -window root "$E2E_FAILURE_SHOT" 2>/dev/null &&
            echo "[$E2E_NAME] the screen at the failure: $E2E_FAILURE_SHOT" >&2
    fi
    e2e_stop_app
    e2e_end_process "$E2E_WM_PID"
    e2e_end_process "$E2E_XVFB_PID"
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM HUP

e2e_fail() {
    E2E_FAILED=1
    echo "FAIL [$E2E_NAME]: $*" >&2
    local log
    for log in "$E2E_TMP"/app*.log; do
        [[ -s $log ]] && { echo "--- $(basename "$log") ---"; cat "$log"; } >&2
    done
    exit 1
}

e2e_pass() {
    e2e_log "PASS"
    exit 0
}

# Milliseconds since an arbitrary start, for deadlines.
e2e_now_ms() {
    local t=${EPOCHREALTIME/./}
    echo $((t / 1000))
}

# e2e_wait_for SECONDS COMMAND...: runs COMMAND every 50 ms until it
# succeeds; fails after SECONDS. The tests wait for conditions, never for
# a fixed time that may be too short on a loaded machine.
e2e_wait_for() {
    local seconds=$1
    shift
    local deadline=$(($(e2e_now_ms) + seconds * 1000))
    until "$@"; do
        (($(e2e_now_ms) < deadline)) || return 1
        sleep 0.05
    done
}

# ---------------------------------------------------------------- display

e2e_display_ready() { grep -q '^[0-9][0-9]*$' "$E2E_TMP/display" 2>/dev/null; }
e2e_wm_ready() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
    [[ $check == *"window id # "* ]] || return 1
    # The property is only trustworthy when the window it names exists and
    # names itself: a stale one could be left by a window manager that died.
    xprop -id "${check##* }" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# Starts Xvfb on a display number it picks itself, with an access cookie of
# its own so that no other client on the machine can reach it, then openbox.
e2e_start_display() {
    local cookie
    cookie=$(mcookie) || e2e_fail "mcookie could not make an access cookie"
    # The server takes every cookie in its file, whatever display it is
    # listed for; the client's entry follows once the number is known.
    xauth -q -f "$E2E_TMP/server.auth" add :0 . "$cookie" 2>/dev/null ||
        e2e_fail "xauth could not write the server's cookie file"
    Xvfb -displayfd 3 -auth "$E2E_TMP/server.auth" -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$E2E_TMP/display" </dev/null >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    if ! e2e_wait_for 20 e2e_display_ready; then
        cat "$E2E_TMP/xvfb.log" >&2
        e2e_fail "Xvfb did not report a display within 20 s"
    fi
    export DISPLAY=":$(cat "$E2E_TMP/display")"
    export XAUTHORITY="$E2E_TMP/client.auth"
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie" 2>/dev/null ||
        e2e_fail "xauth could not write the client's cookie file"
    xprop -root >/dev/null 2>&1 || e2e_fail "cannot connect to the new display $DISPLAY"

    openbox --config-file "$E2E_HERE/openbox-rc.xml" </dev/null >"$E2E_TMP/openbox.log" 2>&1 &
    E2E_WM_PID=$!
    if ! e2e_wait_for 20 e2e_wm_ready; then
        cat "$E2E_TMP/openbox.log" >&2
        e2e_fail "openbox did not take over display $DISPLAY within 20 s"
    fi
    # The pointer starts in the screen's middle, where the window will be
    # placed; moved aside it cannot hover over anything by accident.
    e2e_pointer_to 1000 740
}

# ---------------------------------------------------------------- program

e2e_app_exited() { [[ -s $E2E_TMP/app$E2E_APP_RUN.rc ]]; }
e2e_app_rc() { cat "$E2E_TMP/app$E2E_APP_RUN.rc"; }

e2e_find_window() {
    WIN=$(xdotool search --all --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null | head -n 1)
    [[ -n $WIN ]] || e2e_app_exited
}
e2e_window_active() {
    [[ $(xdotool getactivewindow 2>/dev/null) == "$WIN" && $(xdotool getwindowfocus 2>/dev/null) == "$WIN" ]]
}
e2e_window_painted() {
    e2e_grab "$E2E_TMP/painted.ppm" || return 1
    # A window not yet drawn shows the black root behind it: one colour.
    (($(convert "$E2E_TMP/painted.ppm" -format %k info:) > 2))
}

# e2e_start_app [ARG...]: starts the program with the arguments and waits
# until its window is mapped, active, has the keyboard focus and has been
# drawn. Sets WIN, CLIENT_X, CLIENT_Y (absolute), CLIENT_W and CLIENT_H.
e2e_start_app() {
    E2E_APP_RUN=$((E2E_APP_RUN + 1))
    local base="$E2E_TMP/app$E2E_APP_RUN"
    # A wrapper waits for the program so that its exit code is kept in a
    # file; the program's own id is what the harness stops it by.
    (
        "$E2E_PROGRAM" "$@" </dev/null >"$base.log" 2>&1 &
        echo $! >"$base.pid.new" && mv "$base.pid.new" "$base.pid"
        wait $!
        echo $? >"$base.rc.new" && mv "$base.rc.new" "$base.rc"
    ) &
    E2E_WRAPPER_PID=$!
    e2e_wait_for 10 test -s "$base.pid" || e2e_fail "the program did not start"
    E2E_APP_PID=$(cat "$base.pid")
    WIN=""
    e2e_wait_for 20 e2e_find_window || e2e_fail "the program showed no window within 20 s"
    e2e_app_exited && e2e_fail "the program exited with code $(e2e_app_rc) before showing a window"
    e2e_wait_for 10 e2e_window_active ||
        e2e_fail "window $WIN did not become active with the keyboard focus within 10 s" \
            "(active: $(xdotool getactivewindow 2>&1), focus: $(xdotool getwindowfocus 2>&1))"
    e2e_read_geometry
    e2e_wait_for 10 e2e_window_painted || e2e_fail "window $WIN was not drawn within 10 s"
    # The ball has not moved yet: its outline, as offsets from its corner,
    # is what e2e_path_ticks needs to tell how the field's edge cuts it.
    convert "$E2E_TMP/painted.ppm" -crop "${BALL_SIZE}x${BALL_SIZE}+$((PANEL_X + BALL_LEFT))+$((PANEL_Y + BALL_TOP))" \
        +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
        awk -v w="$BALL_SIZE" '$1 < 64 && $2 < 64 && $3 < 64 { print (NR - 1) % w, int((NR - 1) / w) }' \
            >"$E2E_TMP/outline.txt"
}

e2e_read_geometry() {
    local info
    info=$(xwininfo -id "$WIN") || e2e_fail "xwininfo cannot read window $WIN"
    CLIENT_X=$(awk '/Absolute upper-left X:/ {print $NF}' <<<"$info")
    CLIENT_Y=$(awk '/Absolute upper-left Y:/ {print $NF}' <<<"$info")
    CLIENT_W=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
    CLIENT_H=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
}

# e2e_wait_exit SECONDS: waits for the program to end; prints its exit code.
e2e_wait_exit() {
    e2e_wait_for "$1" e2e_app_exited || return 1
    E2E_APP_PID=""
    e2e_app_rc
}

e2e_stop_app() {
    if [[ -n $E2E_APP_PID ]] && ! e2e_app_exited; then
        e2e_end_process "$E2E_APP_PID"
        e2e_wait_for 5 e2e_app_exited
    fi
    E2E_APP_PID=""
    # Reap the wrapper so that no child outlives the test.
    [[ -n $E2E_WRAPPER_PID ]] && wait "$E2E_WRAPPER_PID" 2>/dev/null
    E2E_WRAPPER_PID=""
    return 0
}

# ---------------------------------------------------------------- input

# e2e_pointer_to X Y: moves the pointer to absolute X,Y and waits until the
# server has it there. (xdotool's own --sync waits for a motion, which never
# comes when the pointer is there already.)
e2e_pointer_at() { [[ $(xdotool getmouselocation 2>/dev/null) == "x:$1 y:$2 "* ]]; }
e2e_pointer_to() {
    xdotool mousemove "$1" "$2" || e2e_fail "xdotool could not move the pointer to $1,$2"
    e2e_wait_for 5 e2e_pointer_at "$1" "$2" || e2e_fail "the pointer did not arrive at $1,$2"
}

# e2e_click X Y: a left click at client coordinates X,Y.
e2e_click() {
    e2e_pointer_to $((CLIENT_X + $1)) $((CLIENT_Y + $2))
    xdotool click 1 || e2e_fail "xdotool could not click at $1,$2"
}

# e2e_key KEY...: key strokes through XTEST, to whatever has the focus.
e2e_key() {
    xdotool key --delay 30 "$@" || e2e_fail "xdotool could not press $*"
}

# ---------------------------------------------------------------- pixels

# e2e_grab FILE: the client area as it is on the screen now.
e2e_grab() {
    # A window that is gone would read as a black screen and mislead every
    # check after it; the program's end is the failure to tell.
    if [[ -n $E2E_APP_PID ]] && e2e_app_exited; then
        e2e_fail "the program ended (exit code $(e2e_app_rc)) while the test still looked at its window"
    fi
    import -silent -window root -crop "${CLIENT_W}x${CLIENT_H}+${CLIENT_X}+${CLIENT_Y}" +repage "$1" 2>/dev/null
}

# e2e_pixels FILE X,Y...: one line "R G B" (0..255) for each point.
e2e_pixels() {
    local file=$1 format="" point
    shift
    for point in "$@"; do
        format+="%[fx:int(255*p{$point}.r+0.5)] %[fx:int(255*p{$point}.g+0.5)] %[fx:int(255*p{$point}.b+0.5)]\n"
    done
    convert "$file" -format "$format" info:
}

# e2e_ball_box FILE: the box around the dark pixels of the ball's outline
# inside the field, in field coordinates, as "LEFT TOP RIGHT BOTTOM"
# (inclusive), or "none". Nothing else in the field is near black, and the
# field clips a ball that overshoots its edge, so the box is the visible part.
e2e_ball_box() {
    convert "$1" -crop "${PANEL_W}x${PANEL_H}+${PANEL_X}+${PANEL_Y}" +repage -depth 8 rgb:- |
        od -An -v -tu1 -w3 |
        awk -v w="$PANEL_W" '
            $1 < 64 && $2 < 64 && $3 < 64 {
                i = NR - 1; x = i % w; y = int(i / w)
                if (!n || x < l) l = x; if (!n || x > r) r = x
                if (!n || y < t) t = y; if (!n || y > b) b = y
                n++
            }
            END { if (n) print l, t, r, b; else print "none" }'
}

# The ball's outline box at its stored place, before any tick.
START_BOX="$BALL_LEFT $BALL_TOP $((BALL_LEFT + BALL_SIZE - 1)) $((BALL_TOP + BALL_SIZE - 1))"

# e2e_ball_now: sets BOX to where the ball is on the screen now.
e2e_ball_now() {
    e2e_grab "$E2E_TMP/ball.ppm" || e2e_fail "cannot take a screenshot"
    BOX=$(e2e_ball_box "$E2E_TMP/ball.ppm")
}
e2e_ball_moved_from() {
    e2e_ball_now
    [[ $BOX != "$1" ]]
}
# Two looks 200 ms apart, ten ticks of a running timer, see the same box.
e2e_ball_standing_still() {
    e2e_ball_now
    local before=$BOX
    sleep 0.2
    e2e_ball_now
    E2E_STILL_MS=$(e2e_now_ms)
    [[ $BOX == "$before" ]]
}

# A digest of the speed's label, the strip left of the scroll bar: the
# tests cannot read its text, but they can see it change.
e2e_label_digest() {
    e2e_grab "$E2E_TMP/label.ppm" || e2e_fail "cannot take a screenshot"
    convert "$E2E_TMP/label.ppm" -crop 150x16+32+248 +repage rgb:- | md5sum
}
e2e_label_changed_from() { [[ $(e2e_label_digest) != "$1" ]]; }

# e2e_path_ticks SPEED STOP...: where along its path the ball can be after
# a sequence of runs that each ended with the ball standing still. Each STOP
# is "L T R B|MAX": the box it stood at, and the most ticks that run can have
# taken. Prints the ticks (0 = the stored place) at which the last box fits
# the whole sequence, or nothing when no tick among the first 2000 does.
#
# The path starts at the stored place with both directions forward and, per
# axis and tick: at or past the far limit the direction turns back, at or
# before zero it turns forward, then the position moves by direction times
# speed. Positions alone recur along the path with other directions, so
# only a tick within MAX of a possible tick of the run before counts; that is
# what shows a second run going on the way the first one went.
#
# Where the field's edge cuts the ball off, the box is that of the outline's
# pixels that stay inside. A circle cut off at its left or right side is also
# lower than a whole one, by how much depending on its drawing, so the boxes
# are worked out from the outline's own pixels as the program drew them at
# the stored place (see e2e_start_app).
e2e_path_ticks() {
    local speed=$1
    shift
    [[ -s $E2E_TMP/outline.txt ]] || e2e_fail "no outline of the ball was seen at its stored place"
    printf '%s\n' "$@" | awk -v speed="$speed" -v x="$BALL_LEFT" -v y="$BALL_TOP" -v size="$BALL_SIZE" \
        -v pw="$PANEL_W" -v ph="$PANEL_H" '
        BEGIN { n = 0 }
        FILENAME != "-" { ox[n] = $1; oy[n] = $2; n++; next }
        function shown(px, py,    i, qx, qy, l, t, r, b, seen) {
            for (i = 0; i < n; i++) {
                qx = px + ox[i]; qy = py + oy[i]
                if (qx < 0 || qx >= pw || qy < 0 || qy >= ph) continue
                if (!seen || qx < l) l = qx; if (!seen || qx > r) r = qx
                if (!seen || qy < t) t = qy; if (!seen || qy > b) b = qy
                seen = 1
            }
            return seen ? l " " t " " r " " b : "none"
        }
        function walk(    t) {
            N = 2000; dx = 1; dy = 1; limx = pw - size; limy = ph - size
            for (t = 0; t <= N; t++) {
                box[t] = shown(x, y)
                if (x >= limx) dx = -1; if (x <= 0) dx = 1; x += dx * speed
                if (y >= limy) dy = -1; if (y <= 0) dy = 1; y += dy * speed
            }
            possible[0] = 1
        }
        FNR == 1 { walk() }
        {
            split($0, stop, "|")
            delete next_possible
            for (t = 1; t <= N; t++) {
                if (box[t] != stop[1]) continue
                for (c in possible)
                    if (c + 0 < t && t <= c + stop[2]) { next_possible[t] = 1; break }
            }
            delete possible
            for (t in next_possible) possible[t] = 1
        }
        END {
            line = ""
            for (t = 0; t <= N; t++) if (t in possible) line = line (line == "" ? "" : " ") t
            print line
        }' "$E2E_TMP/outline.txt" -
}

# e2e_max_ticks SINCE-MS: the most ticks the 20 ms timer can have run since
# SINCE-MS until the last still look. The toolkit never fires a late timer
# twice to catch up, so at most one tick falls in each 20 ms; one more
# allows for the clock's rounding.
e2e_max_ticks() { echo $(((E2E_STILL_MS - $1) / 20 + 1)); }

# e2e_colour_near "R G B" "R G B" [TOLERANCE]: true when every channel is
# within the tolerance.
e2e_colour_near() {
    local -a a b
    local tol=${3:-8} i d
    read -ra a <<<"$1"
    read -ra b <<<"$2"
    ((${#a[@]} == 3 && ${#b[@]} == 3)) || return 1
    for i in 0 1 2; do
        d=$((a[i] - b[i]))
        ((d < 0)) && d=$((-d))
        ((d <= tol)) || return 1
    done
}
