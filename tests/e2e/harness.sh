# Shared machinery of the end-to-end tests; each test sources it with the
# program's path as its first argument.
#
# A test gets its own virtual X display with openbox as window manager (see
# ../desktop.sh), starts the real program on it, drives it only with XTEST
# input from xdotool, and reads only what an X client can see: window
# properties, screenshots and the program's exit code; a test that needs a
# text read off the window reads it as a screen reader would, over the
# accessibility bus of a private D-Bus session. Everything the harness
# starts is ended by an exit trap, also when a test fails half-way.

set -u -o pipefail

E2E_PROGRAM=${1:?usage: $0 PATH-TO-bouncing-ball}
E2E_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_NAME=$(basename "$0" .sh)
E2E_T0=${EPOCHREALTIME/./}
if [[ ! -x $E2E_PROGRAM ]]; then
    echo "FAIL: $E2E_PROGRAM is not an executable program" >&2
    exit 1
fi
for tool in xdotool xprop xwininfo import convert od awk md5sum; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: the end-to-end tests need '$tool', which is not installed" >&2
        exit 1
    fi
done

# The display, the window manager and the buses, and a clean environment.
source "$E2E_HERE/../desktop.sh" e2e
E2E_TMP=$DESKTOP_TMP
E2E_APP_PID=""
E2E_WRAPPER_PID=""
E2E_READER_PID=""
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
# The speed's scroll bar, with a square arrow button at each end and the
# groove between them in which the thumb slides.
BAR_LEFT=184 BAR_TOP=248 BAR_W=185 BAR_H=17 BAR_ARROW=16
BAR_MIDDLE_Y=$((BAR_TOP + BAR_H / 2))
LEFT_ARROW="$((BAR_LEFT + BAR_ARROW / 2)) $BAR_MIDDLE_Y"
RIGHT_ARROW="$((BAR_LEFT + BAR_W - BAR_ARROW / 2)) $BAR_MIDDLE_Y"
# The centre of colour item I (0 = Red .. 7 = Lime) is 8+35, 13+17*I+8
# inside the group at 240,272; the click goes onto the item's caption.
colour_item_centre() { echo "$((240 + 8 + 35)) $((272 + 13 + 17 * $1 + 8))"; }

# Each line tells the seconds since the test began, to show where time goes.
e2e_log() {
    local t=${EPOCHREALTIME/./}
    printf '[%s %d.%03ds] %s\n' "$E2E_NAME" $(((t - E2E_T0) / 1000000)) $(((t - E2E_T0) / 1000 % 1000)) "$*"
}

# What the harness started goes before the desktop does, and a failure
# leaves a screenshot while the display is still there.
desktop_before_end() {
    if ((E2E_FAILED)) && [[ -n ${DISPLAY:-} ]]; then
        import -silent -window root "$E2E_FAILURE_SHOT" 2>/dev/null &&
            echo "[$E2E_NAME] the screen at the failure: $E2E_FAILURE_SHOT" >&2
    fi
    e2e_stop_label_reader
    e2e_stop_app
}
desktop_fail() { e2e_fail "$@"; }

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
# succeeds; fails after SECONDS (see desktop_wait_for). The tests wait for
# conditions, never for a fixed time that may be too short on a loaded machine.
e2e_wait_for() { desktop_wait_for "$@"; }

# ---------------------------------------------------------------- display

# e2e_start_display: the virtual display with openbox (see desktop.sh).
e2e_start_display() {
    desktop_start_display
    # The pointer starts in the screen's middle, where the window will be
    # placed; moved aside it cannot hover over anything by accident.
    e2e_pointer_to 1000 740
}

# ---------------------------------------------------------------- desktop bus

# e2e_start_desktop_bus: a private D-Bus session with the accessibility bus
# on it, as a desktop has one from its login on, and the toolkit's
# accessibility switched on for every program started after it. Only then
# can e2e_start_label_reader read the window's texts as a screen reader
# does. Call it after e2e_start_display: the accessibility bus's launcher
# announces the bus on the display's root window too.
e2e_start_desktop_bus() {
    command -v /usr/bin/python3 >/dev/null || e2e_fail "reading the window over the accessibility bus needs python3"
    desktop_start_bus
    desktop_start_a11y_bus
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# e2e_start_label_reader: starts a small AT-SPI client beside the program
# that was started last, which finds the speed's label on the accessibility
# bus; e2e_label_reads then asks it for the label's text. The label's
# accessible name is its text, so this is how the tests read the speed as a
# text, not only as pixels.
e2e_start_label_reader() {
    # Bash unsets the variables of a co-process once it has ended, so the
    # harness keeps its own copies of the pipes and the process id.
    coproc E2E_LABEL_READER { exec /usr/bin/python3 -u "$E2E_HERE/atspi_label.py" 2>"$E2E_TMP/label-reader.log"; }
    E2E_READER_PID=${E2E_LABEL_READER_PID:-}
    E2E_READER_OUT=${E2E_LABEL_READER[0]:-} E2E_READER_IN=${E2E_LABEL_READER[1]:-}
    [[ -n $E2E_READER_PID && -n $E2E_READER_OUT && -n $E2E_READER_IN ]] || e2e_fail "the label reader did not start"
    local reply=""
    read -r -t 40 reply <&"$E2E_READER_OUT"
    if [[ $reply != "ready "* ]]; then
        cat "$E2E_TMP/label-reader.log" >&2
        e2e_fail "the speed's label was not found on the accessibility bus (the reader said: ${reply:-nothing})"
    fi
    LABEL_TEXT=${reply#ready }
}

# e2e_label_reads SECONDS TEXT: waits until the speed's label reads TEXT on
# the accessibility bus, for at most SECONDS; sets LABEL_TEXT to what it
# read last either way.
e2e_label_reads() {
    [[ -n $E2E_READER_PID ]] || e2e_fail "e2e_label_reads needs e2e_start_label_reader first"
    # A write to a reader that has ended could end this shell by SIGPIPE,
    # before the exit trap cleans up; bash closes its pipes when it sees it
    # end, so a look first leaves the write nothing to break on.
    kill -0 "$E2E_READER_PID" 2>/dev/null && printf '%s %s\n' "$1" "$2" >&"$E2E_READER_IN" || {
        cat "$E2E_TMP/label-reader.log" >&2
        e2e_fail "the label reader has ended"
    }
    local reply=""
    # The reader answers after SECONDS at the latest; a loaded machine may
    # need a while more to run it.
    read -r -t $(($1 + 30)) reply <&"$E2E_READER_OUT"
    if [[ $reply != ok\ * && $reply != timeout\ * ]]; then
        cat "$E2E_TMP/label-reader.log" >&2
        e2e_fail "the label reader gave no answer (it said: ${reply:-nothing})"
    fi
    LABEL_TEXT=${reply#* }
    [[ $reply == ok\ * ]]
}

e2e_stop_label_reader() {
    [[ -n $E2E_READER_PID ]] || return 0
    # Closing its input is what ends the reader; the signal is for one stuck
    # on the bus. Bash may have closed the pipes already, when it saw the
    # reader end.
    { exec {E2E_READER_IN}>&- {E2E_READER_OUT}<&-; } 2>/dev/null
    local i
    for i in $(seq 40); do
        kill -0 "$E2E_READER_PID" 2>/dev/null || break
        sleep 0.05
    done
    desktop_end_process "$E2E_READER_PID"
    E2E_READER_PID=""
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
        desktop_end_process "$E2E_APP_PID"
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

# e2e_drag FROM-X FROM-Y TO-X TO-Y [STEPS]: a left-button drag in client
# coordinates (outside the client area too, onto the window's frame): the
# button goes down at FROM, the pointer moves to TO in STEPS even steps
# (8 unless told), each one arrived before the next, and the button comes up
# at TO.
e2e_drag() {
    local x0=$1 y0=$2 x1=$3 y1=$4 steps=${5:-8} i
    e2e_pointer_to $((CLIENT_X + x0)) $((CLIENT_Y + y0))
    xdotool mousedown 1 || e2e_fail "xdotool could not press the button at $x0,$y0"
    for ((i = 1; i <= steps; i++)); do
        e2e_pointer_to $((CLIENT_X + x0 + (x1 - x0) * i / steps)) $((CLIENT_Y + y0 + (y1 - y0) * i / steps))
    done
    xdotool mouseup 1 || e2e_fail "xdotool could not release the button at $x1,$y1"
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

# e2e_thumb FILE: where the scroll bar's thumb is in the screenshot, as
# "LEFT RIGHT" (client x, inclusive), or "none". The thumb and the arrow
# buttons have a black lower edge; the groove's dotted pattern between them
# has none, so in the bar's bottom row the black run inside the groove is
# the thumb.
e2e_thumb() {
    local groove_left=$((BAR_LEFT + BAR_ARROW)) groove_w=$((BAR_W - 2 * BAR_ARROW))
    convert "$1" -crop "${groove_w}x1+${groove_left}+$((BAR_TOP + BAR_H - 1))" +repage -depth 8 rgb:- |
        od -An -v -tu1 -w3 |
        awk -v x0="$groove_left" '
            $1 < 64 && $2 < 64 && $3 < 64 { x = x0 + NR - 1; if (!n) l = x; else if (x != r + 1) broken = 1; r = x; n++ }
            END { if (n && !broken) print l, r; else print "none" }'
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
# screen offers no text to read, but the tests can see it change (and read
# it over the accessibility bus, see e2e_start_label_reader).
e2e_label_digest() {
    e2e_grab "$E2E_TMP/label.ppm" || e2e_fail "cannot take a screenshot"
    e2e_label_digest_of "$E2E_TMP/label.ppm"
}
# e2e_label_digest_of FILE: the same digest from a screenshot already taken.
e2e_label_digest_of() { convert "$1" -crop 150x16+32+248 +repage rgb:- | md5sum; }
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
    printf '%s\n' "$@" | awk -v speed="$speed" -v x="$BALL_LEFT" -v y="$BALL_TOP" \
        -v pw="$PANEL_W" -v ph="$PANEL_H" -v limx=$((PANEL_W - BALL_SIZE)) -v limy=$((PANEL_H - BALL_SIZE)) \
        -f "$E2E_HERE/motion.awk" -f "$E2E_HERE/path_ticks.awk" "$E2E_TMP/outline.txt" -
}

# e2e_max_ticks SINCE-MS: the most ticks the 20 ms timer can have run since
# SINCE-MS until the last still look. A late timer never fires twice to
# catch up, so at most one tick falls in each 20 ms; one more allows for the
# clock's rounding.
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
