# Shared machinery of the reliability checks on the real window. Each check
# sources this file with the program's path as its first argument; it brings
# in the end-to-end harness (its display, program start, input and pixel
# helpers) and adds what long runs and storms need on top of it.
#
# A check that sets REL_SESSION_BUS=yes before sourcing runs inside a private
# D-Bus session of its own from its start, as a program on a desktop does.

source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../e2e/harness.sh" "$@"

REL_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [[ ${REL_SESSION_BUS:-} == yes ]]; then
    desktop_start_bus
fi

# rel_desktop_bus: once the display is up, makes the session what a desktop
# has after login: the services the bus starts on demand get the test's
# home, runtime directory and display, and the accessibility bus is started,
# since the toolkit only joins one that is already there.
rel_desktop_bus() { desktop_start_a11y_bus; }

# rel_speed_shown SPEED: waits until the speed bar's value and its label's
# text, read over AT-SPI as a screen reader reads them, both tell SPEED. The
# program must have been started with accessibility on.
rel_speed_shown() {
    /usr/bin/python3 "$REL_HERE/speed_shown.py" "$1" 15
}

# rel_xdo ARG...: one xdotool run with a whole chain of commands, so that a
# storm of events goes out as fast as the X server takes them.
rel_xdo() {
    xdotool "$@" || e2e_fail "xdotool could not send a chain of ${#} arguments"
}

# ---------------------------------------------------------------- motion

# The awk programs below follow the ball with the harness's motion rule
# (e2e/motion.awk), from the stored place x0,y0.
rel_awk() {
    [[ -s $E2E_TMP/outline.txt ]] || e2e_fail "no outline of the ball was seen at its stored place"
    local program=$1
    shift
    awk -v size="$BALL_SIZE" -v pw="$PANEL_W" -v ph="$PANEL_H" -v limx=$((PANEL_W - BALL_SIZE)) \
        -v limy=$((PANEL_H - BALL_SIZE)) -v x0="$BALL_LEFT" -v y0="$BALL_TOP" "$@" \
        -f "$E2E_HERE/motion.awk" -f "$REL_HERE/$program" "$E2E_TMP/outline.txt" -
}

# rel_path_boxes SPEED: every box the ball shows along its path from the
# stored place at SPEED, one a line, each once. The path repeats long before
# 2000 ticks at any speed the window allows.
rel_path_boxes() {
    printf '' | rel_awk path_boxes.awk -v speed="$1"
}

# rel_track ANCHOR RUN...: where along the motion rule the ball can be after
# runs that each ended with it standing still, from a place where it was seen
# standing still but whose directions are not known, as after input that the
# test did not follow. ANCHOR is the box "L T R B" it stood at. Each RUN is
# "SPEED|L T R B|MIN|MAX": the speed during that run, the box it stood at
# afterwards, and the fewest and most ticks the run can have taken.
#
# Every place whose outline shows as ANCHOR, with each pair of directions, is
# a start; each run keeps the states from which the rule reaches the box seen
# after it within MIN..MAX ticks. Prints one line per state that fits the
# whole sequence, "TICKS LEFT TOP": the ticks the last run took and the
# ball's place at the end (field coordinates). Prints nothing when none fits.
rel_track() {
    local anchor=$1
    shift
    [[ $anchor != none ]] || e2e_fail "rel_track needs a ball that can be seen at the start"
    printf '%s\n' "$@" | rel_awk track.awk -v anchor="$anchor"
}

# rel_pid_rss_kb PID: the resident memory of a process in KiB, from the
# kernel's own account.
rel_pid_rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null
}
