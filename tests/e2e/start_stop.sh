#!/bin/bash
# Start sets the ball moving and Stop holds it; each time it stands still it
# must be where the motion rule puts it after some number of ticks, at the
# speed chosen with the scroll bar before Start. A second Start goes on from
# there with the same directions, so it lands further along the same path.
source "$(dirname "$0")/harness.sh" "$@"

# speed | a click that sets it before Start (client coordinates), if any
cases=(
    "10|"
    "11|361 256" # the scroll bar's right arrow: one small step
    "20|300 256" # the bar's trough right of the thumb: one large step
)

# run_and_stop SPEED: one Start/Stop cycle from where the ball stands; adds
# the stop to STOPS and sets TICKS to where along the path it can be.
run_and_stop() {
    local speed=$1 from=$BOX since
    since=$(e2e_now_ms)
    e2e_click $START_BUTTON
    e2e_wait_for 5 e2e_ball_moved_from "$from" || e2e_fail "speed $speed: the ball did not move within 5 s of Start"
    # Letting it run a while is the point: long enough to bounce off the
    # bottom edge at least once, which takes 17 ticks at speed 10.
    sleep 0.4
    e2e_click $STOP_BUTTON
    e2e_wait_for 5 e2e_ball_standing_still || e2e_fail "speed $speed: the ball still moves 5 s after Stop"
    [[ $BOX != none ]] || e2e_fail "speed $speed: the stopped ball is nowhere to be seen in the field"
    STOPS+=("$BOX|$(e2e_max_ticks "$since")")
    TICKS=$(e2e_path_ticks "$speed" "${STOPS[@]}")
    [[ -n $TICKS ]] || e2e_fail "speed $speed: after the runs $(IFS=';' && echo "${STOPS[*]}") (box|most ticks) the ball is off its path"
    e2e_log "speed $speed: stopped at $BOX, at tick $TICKS of the path"
}

e2e_start_display
for case in "${cases[@]}"; do
    IFS='|' read -r speed click <<<"$case"
    e2e_start_app
    if [[ -n $click ]]; then
        before=$(e2e_label_digest)
        e2e_click $click
        e2e_wait_for 5 e2e_label_changed_from "$before" ||
            e2e_fail "speed $speed: the speed's label did not change after clicking the scroll bar at $click"
    fi
    STOPS=()
    BOX=$START_BOX
    run_and_stop "$speed"
    run_and_stop "$speed"
    e2e_stop_app
done

e2e_pass
