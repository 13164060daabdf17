#!/bin/bash
# The timer beats 50 times a second: at speed 1 the ball moves one pixel per
# tick along its path, so where along the path it is tells how many ticks
# have run. Screenshots over ten seconds, each with the time it was taken,
# give ticks against time; the slope of the best line through them must be
# within 1% of 50 ticks per second.
#
# ctest runs this test on its own (RUN_SERIAL), so that no other test of the
# suite competes with the program for the processor while it is measured.
# Other work on the machine would still delay the program now and then by
# more than a tick, and the toolkit drops a tick that is due while it waits,
# so the program and the X server it draws through get the lowest real-time
# priority for the measurement, where the system allows it: ahead of any
# ordinary process, and never for more than a little of the processor's time,
# which is all they use. The screenshots stay at normal priority; a late one
# only has a later time.
source "$(dirname "$0")/harness.sh" "$@"

MEASURE_MS=10000
# Between two screenshots, so that taking them does not compete with the
# program for the processor either.
PAUSE=0.2

e2e_start_display
e2e_start_desktop_bus
e2e_start_app

# Speed 1 from the keyboard, Home and then one step up, as the label reads
# it. The reader has nothing more to do after that and goes.
e2e_start_label_reader
e2e_key Tab Tab Tab Tab Home Right # Start -> close button -> Stop -> the selected colour item -> the scroll bar
e2e_label_reads 5 "速さ＝1" || e2e_fail "after Home and Right the label reads '$LABEL_TEXT', not 速さ＝1"
e2e_stop_label_reader

if chrt --rr --all-tasks --pid 1 "$E2E_APP_PID" 2>/dev/null && chrt --rr --all-tasks --pid 1 "$DESKTOP_XVFB_PID" 2>/dev/null; then
    PRIORITY="at real-time priority"
else
    PRIORITY="at normal priority, as real-time priority is not allowed here"
fi
e2e_log "the program and the X server run $PRIORITY"

e2e_click $START_BUTTON
e2e_wait_for 5 e2e_ball_moved_from "$START_BOX" || e2e_fail "the ball did not move within 5 s of Start"

# The screenshots first, of the client area like e2e_grab's; what they show
# is worked out after the measurement, so that it takes no time from it.
# They go on a little longer than the measurement, so that the ones that
# count span it even when the first or the last is left out.
e2e_log "measuring for $((MEASURE_MS / 1000)) s"
mkdir -p "$E2E_TMP/shots"
/usr/bin/python3 "$E2E_HERE/xgrab.py" "$CLIENT_X" "$CLIENT_Y" "$CLIENT_W" "$CLIENT_H" "$PAUSE" \
    "$(printf '%d.%03d' $(((MEASURE_MS + 300) / 1000)) $(((MEASURE_MS + 300) % 1000)))" "$E2E_TMP/shots" >"$E2E_TMP/times.txt" ||
    e2e_fail "the screenshots could not be taken"
e2e_app_exited && e2e_fail "the program ended (exit code $(e2e_app_rc)) during the measurement"
i=$(wc -l <"$E2E_TMP/times.txt")

# Each screenshot's ball as its place in the field: the whole outline is 25
# pixels wide and high, and at speed 1 from the stored place the ball never
# reaches beyond the field's edges. One caught half-way through a repaint
# shows a box of some other size, or a place off the path, and is left out.
while read -r n t; do
    echo "$t $(e2e_ball_box "$E2E_TMP/shots/shot-$n.ppm")"
done <"$E2E_TMP/times.txt" >"$E2E_TMP/samples.txt"

# Each place as a tick number: the first tick, from the one before on, at
# which the path at speed 1 is there, and no further on than four times the
# ticks due in the time between, so that no stray match can carry the count
# away. Then the least-squares line of ticks over seconds.
result=$(awk -v x0="$BALL_LEFT" -v y0="$BALL_TOP" -v size="$BALL_SIZE" \
    -v limx="$((PANEL_W - BALL_SIZE))" -v limy="$((PANEL_H - BALL_SIZE))" '
    BEGIN {
        N = 5000; x = x0; y = y0; dx = 1; dy = 1
        for (t = 0; t <= N; t++) {
            px[t] = x; py[t] = y
            if (x >= limx) dx = -1; if (x <= 0) dx = 1; x += dx
            if (y >= limy) dy = -1; if (y <= 0) dy = 1; y += dy
        }
        last = 0
    }
    {
        if ($2 == "none" || $4 - $2 != size - 1 || $5 - $3 != size - 1) { dropped++; next }
        s = $1 / 1e6
        reach = n ? last + int((s - last_s) * 200) + 10 : N
        for (t = last; t <= reach && t <= N && !(px[t] == $2 && py[t] == $3); t++) {}
        if (t > reach || t > N) { dropped++; next }
        last = t; last_s = s
        if (!n) s0 = s
        s -= s0
        n++; sx += s; sy += t; sxx += s * s; sxy += s * t
        span = s
    }
    END {
        if (n < 2) { print "none", n, dropped + 0; exit }
        rate = (n * sxy - sx * sy) / (n * sxx - sx * sx)
        printf "%.3f %d %d %.3f %d\n", rate, n, dropped, span, last
    }' "$E2E_TMP/samples.txt")
read -r rate kept dropped span last_tick <<<"$result"
[[ $rate != none ]] || e2e_fail "too few screenshots showed the ball on its path: $kept of $i"
e2e_log "measured $rate ticks/s over $span s from $kept screenshots ($dropped left out), up to tick $last_tick"

# Nearly every screenshot must count, and together they must span the time.
((kept >= 20 && dropped * 10 <= i)) || e2e_fail "only $kept of $i screenshots showed the ball on its path at speed 1"
awk -v s="$span" -v want="$MEASURE_MS" 'BEGIN { exit !(s * 1000 >= want) }' ||
    e2e_fail "the screenshots that counted span only $span s"
awk -v r="$rate" 'BEGIN { exit !(r >= 49.5 && r <= 50.5) }' ||
    e2e_fail "the timer ran $rate ticks per second, not 50 within 1% (49.5 to 50.5), $PRIORITY"

e2e_pass
