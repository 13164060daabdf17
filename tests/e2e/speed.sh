#!/bin/bash
# The speed set with the scroll bar, from the keyboard and with the mouse.
# After every step the label reads "速さ＝" and the bar's position, the
# thumb stands where that position puts it, and the label's pixels are the
# same whenever it shows the same speed and differ between speeds. At speed
# 100 the ball moves along the path of 100 pixels per tick; at speed 0 a
# running ball stands still.
#
# The label's text is read over the accessibility bus, where its accessible
# name is its text: the screen offers no text to read.
source "$(dirname "$0")/harness.sh" "$@"

# key | the speed after it. The focus is on the scroll bar.
key_steps=(
    "Right|11"
    "Page_Down|21"
    "Down|22"
    "Up|21"
    "Home|0"
    "Left|0" # nothing below the low end ...
    "Right|1" # ... which the next step shows: one up from 0
    "Page_Up|0"
    "End|100"
    "Right|100" # nothing above the high end either
    "Page_Up|90"
    "Left|89"
    "Page_Down|99"
    "Page_Down|100" # a large step stops at the high end
    "Page_Up|90"
    "Left|89"
)

# what the mouse does | the speed after it
mouse_steps=(
    "left arrow|88"
    "right arrow|89"
    "groove left of the thumb|79"
    "groove right of the thumb|89"
    "thumb dragged beyond the right end|100"
)

# The label's look for each speed seen so far, to hold later looks against.
declare -A LOOK_OF
SEEN_LOOK="" SEEN_THUMB=""

# The thumb's left edge for a speed: the groove less the thumb is the range
# over which it slides, from the groove's left end at 0 to its right end at
# 100. Rounding may put it one pixel either way.
thumb_fits() {
    local speed=$1 left=${2% *} right=${2#* }
    local groove_w=$((BAR_W - 2 * BAR_ARROW)) width=$((right - left + 1))
    local want=$((BAR_LEFT + BAR_ARROW + speed * (groove_w - width) / 100)) d
    d=$((left - want))
    ((d >= -1 && d <= 1))
}

# The label's pixels are right for a speed when they are what they were the
# last time at that speed, or, at a speed not seen before, unlike those of
# every other speed seen. The pixels may follow the accessible name by a
# moment, so a look that has not changed yet is waited out.
looks_right() {
    local speed=$1 other
    e2e_grab "$E2E_TMP/look.ppm" || return 1
    SEEN_LOOK=$(e2e_label_digest_of "$E2E_TMP/look.ppm")
    SEEN_THUMB=$(e2e_thumb "$E2E_TMP/look.ppm")
    [[ $SEEN_THUMB != none ]] && thumb_fits "$speed" "$SEEN_THUMB" || return 1
    if [[ -n ${LOOK_OF[$speed]:-} ]]; then
        [[ $SEEN_LOOK == "${LOOK_OF[$speed]}" ]]
        return
    fi
    for other in "${!LOOK_OF[@]}"; do
        [[ ${LOOK_OF[$other]} != "$SEEN_LOOK" ]] || return 1
    done
}

# check_speed SPEED WHAT: the label and the bar after WHAT show SPEED.
check_speed() {
    local speed=$1 what=$2
    e2e_label_reads 5 "速さ＝$speed" || e2e_fail "after $what the label reads '$LABEL_TEXT', not 速さ＝$speed"
    e2e_wait_for 5 looks_right "$speed" ||
        e2e_fail "after $what the label reads 速さ＝$speed, but the thumb spans $SEEN_THUMB" \
            "and the label's pixels are $([[ -n ${LOOK_OF[$speed]:-} ]] && echo "not those seen before at $speed" ||
                echo "those of another speed")"
    LOOK_OF[$speed]=$SEEN_LOOK
    e2e_log "$what: 速さ＝$speed, thumb at $SEEN_THUMB"
}

# THUMB_LEFT and THUMB_RIGHT from a screenshot now.
find_thumb() {
    e2e_grab "$E2E_TMP/bar.ppm" || e2e_fail "cannot take a screenshot"
    local thumb
    thumb=$(e2e_thumb "$E2E_TMP/bar.ppm")
    [[ $thumb != none ]] || e2e_fail "no thumb to be seen in the scroll bar"
    THUMB_LEFT=${thumb% *} THUMB_RIGHT=${thumb#* }
}

# do_with_mouse WHAT: the mouse action of a step, in client coordinates.
# Clicks in the groove go halfway between the thumb and the arrow button on
# that side, well clear of both.
do_with_mouse() {
    local groove_left=$((BAR_LEFT + BAR_ARROW)) groove_right=$((BAR_LEFT + BAR_W - BAR_ARROW - 1)) x
    case $1 in
    "left arrow") e2e_click $LEFT_ARROW ;;
    "right arrow") e2e_click $RIGHT_ARROW ;;
    "groove left of the thumb")
        find_thumb
        x=$(((groove_left + THUMB_LEFT - 1) / 2))
        ((x - groove_left >= 2 && THUMB_LEFT - x >= 2)) || e2e_fail "no room in the groove left of the thumb at $THUMB_LEFT"
        e2e_click "$x" "$BAR_MIDDLE_Y"
        ;;
    "groove right of the thumb")
        find_thumb
        x=$(((THUMB_RIGHT + 1 + groove_right) / 2))
        ((x - THUMB_RIGHT >= 2 && groove_right - x >= 2)) || e2e_fail "no room in the groove right of the thumb at $THUMB_RIGHT"
        e2e_click "$x" "$BAR_MIDDLE_Y"
        ;;
    # Beyond the end, but not so far that the toolkit takes the pointer for
    # gone from the bar and puts the thumb back where the drag began.
    "thumb dragged beyond the right end")
        find_thumb
        e2e_drag $(((THUMB_LEFT + THUMB_RIGHT) / 2)) "$BAR_MIDDLE_Y" $((BAR_LEFT + BAR_W + 20)) "$BAR_MIDDLE_Y"
        ;;
    "thumb dragged beyond the left end")
        find_thumb
        e2e_drag $(((THUMB_LEFT + THUMB_RIGHT) / 2)) "$BAR_MIDDLE_Y" $((BAR_LEFT - 20)) "$BAR_MIDDLE_Y"
        ;;
    *) e2e_fail "unknown mouse step: $1" ;;
    esac
}

# The Start button's look, to see it take the focus.
start_look() {
    e2e_grab "$E2E_TMP/start.ppm" || e2e_fail "cannot take a screenshot"
    convert "$E2E_TMP/start.ppm" -crop 129x49+40+272 +repage rgb:- | md5sum
}
start_look_changed_from() { [[ $(start_look) != "$1" ]]; }

# run_and_stop SPEED: one Start/Stop cycle from where the ball stands; adds
# the stop to STOPS and sets TICKS to where along the path it can be.
run_and_stop() {
    local speed=$1 from=$BOX since
    since=$(e2e_now_ms)
    e2e_click $START_BUTTON
    e2e_wait_for 5 e2e_ball_moved_from "$from" || e2e_fail "speed $speed: the ball did not move within 5 s of Start"
    sleep 0.2
    e2e_click $STOP_BUTTON
    e2e_wait_for 5 e2e_ball_standing_still || e2e_fail "speed $speed: the ball still moves 5 s after Stop"
    STOPS+=("$BOX|$(e2e_max_ticks "$since")")
    TICKS=$(e2e_path_ticks "$speed" "${STOPS[@]}")
    [[ -n $TICKS ]] ||
        e2e_fail "speed $speed: after the runs $(IFS=';' && echo "${STOPS[*]}") (box|most ticks) the ball is off its path"
    e2e_log "speed $speed: stopped at $BOX, at tick $TICKS of the path"
}

e2e_start_display
e2e_start_desktop_bus
e2e_start_app
e2e_start_label_reader
check_speed 10 "opening"

e2e_key Tab Tab Tab Tab # Start -> close button -> Stop -> the selected colour item -> the scroll bar
for step in "${key_steps[@]}"; do
    IFS='|' read -r key speed <<<"$step"
    e2e_key "$key"
    check_speed "$speed" "$key"
done

for step in "${mouse_steps[@]}"; do
    IFS='|' read -r what speed <<<"$step"
    do_with_mouse "$what"
    check_speed "$speed" "$what"
done

# The ball has stood at its stored place so far. At speed 100 at most one
# stop in two or three leaves it inside the field, where it can be seen, so
# the runs go on until two such stops have fitted the path.
e2e_ball_now
[[ $BOX == "$START_BOX" ]] || e2e_fail "the ball moved before Start, to $BOX"
STOPS=()
seen=0
for run in $(seq 12); do
    run_and_stop 100
    [[ $BOX == none ]] || seen=$((seen + 1))
    ((seen < 2)) || break
done
((seen >= 2)) || e2e_fail "speed 100: in $run runs the ball stopped inside the field only $seen times"

do_with_mouse "thumb dragged beyond the left end"
check_speed 0 "thumb dragged beyond the left end"

# At speed 0 the running timer leaves the ball where it is, and a step up
# from there sets it moving: the timer did run. Start takes the focus from
# Stop, clicked last, as the click goes in, so its focus frame shows that
# the click has reached the program before the ball is watched.
e2e_ball_now
before=$BOX
look=$(start_look)
e2e_click $START_BUTTON
e2e_wait_for 5 start_look_changed_from "$look" || e2e_fail "speed 0: Start did not take the focus when clicked"
e2e_wait_for 5 e2e_ball_standing_still || e2e_fail "speed 0: the ball moves after Start"
[[ $BOX == "$before" ]] || e2e_fail "speed 0: the ball went from $before to $BOX after Start"
e2e_click $RIGHT_ARROW
check_speed 1 "right arrow, running at speed 0"
e2e_wait_for 5 e2e_ball_moved_from "$before" || e2e_fail "speed 1: the running ball did not move within 5 s"
e2e_log "speed 0: the running ball stood still at $before; at speed 1 it moved"

e2e_pass
