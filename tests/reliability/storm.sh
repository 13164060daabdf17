#!/bin/bash
# Storms of real input on the window, each sent as fast as the X server takes
# it: a burst of random keys and clicks, 100 drags of the speed bar's thumb
# from end to end, 1,000 colour changes, and 1,000 presses of Start and Stop,
# half by mouse and half by keyboard. Afterwards the program still runs, the
# speed bar and its label (read over AT-SPI) agree on the position the input
# left, the ball shows the colour chosen last, it is where the motion rule
# puts it, the timer still ticks every 20 ms, and Close ends the program
# with exit code 0.
#
# The burst follows a random seed, printed at the start; REL_SEED=N repeats
# a run.
REL_SESSION_BUS=yes
source "$(dirname "$0")/helpers.sh" "$@"

SEED=${REL_SEED:-$((${EPOCHREALTIME/./} % 1000000))}
RANDOM=$SEED

# Controls in client coordinates: "LEFT TOP WIDTH HEIGHT".
START_RECT="40 272 129 49"
STOP_RECT="40 328 129 41"
CLOSE_RECT="40 376 129 49"
BAR_RECT="184 248 185 17"
item_rect() { echo "248 $((285 + 17 * $1)) 71 17"; }
# The fill colour of each item, Red .. Lime.
ITEM_RGB=("255 0 0" "0 0 255" "0 128 0" "255 255 0" "255 255 255" "0 0 0" "128 0 128" "0 255 0")
ITEM_NAME=(Red Blue Green Yellow White Black Purple Lime)
# The thumb of the speed bar is 13 pixels wide and travels 140 pixels, from
# just right of the left arrow, over the range 0..100.
thumb_centre_x() { echo $((206 + (14 * $1 + 5) / 10)); }
THUMB_Y=256

# inside X Y "L T W H" [MARGIN]: whether the point lies in the rectangle
# grown by MARGIN on every side (shrunk, if MARGIN is negative).
inside() {
    local -a r
    read -ra r <<<"$3"
    local m=${4:-0}
    (($1 >= r[0] - m && $1 < r[0] + r[2] + m && $2 >= r[1] - m && $2 < r[1] + r[3] + m))
}

# ---------------------------------------------------------------- the storms

# A burst of random keys and clicks anywhere in the window but on the close
# button, with none of the keys that close the window (c, C, Alt+C, Alt+F4).
# Space and Enter close it too when the close button has the focus, so the
# burst keeps track of where the focus can be and sends them only when it
# knows the close button does not have it. Tab order: Start, close button,
# Stop, the selected colour item, the speed bar.
BURST_KEYS=(Tab shift+Tab Left Right Up Down Home End Page_Up Page_Down Escape a d s x z 1 0 F2)
PRESS_KEYS=(space Return KP_Enter)
random_burst() {
    local count=$1 focus=0 i key x y kind rect target
    BURST=()
    BURST_KEY_COUNT=0 BURST_CLICK_COUNT=0
    local -a focusable=("$START_RECT" "" "$STOP_RECT" "" "$BAR_RECT")
    for ((i = 0; i < count; i++)); do
        if ((RANDOM % 2)); then
            if ((focus >= 0 && focus != 1 && RANDOM % 4 == 0)); then
                key=${PRESS_KEYS[RANDOM % ${#PRESS_KEYS[@]}]}
            else
                key=${BURST_KEYS[RANDOM % ${#BURST_KEYS[@]}]}
            fi
            case $key in
            Tab) ((focus >= 0)) && focus=$(((focus + 1) % 5)) ;;
            shift+Tab) ((focus >= 0)) && focus=$(((focus + 4) % 5)) ;;
            # On a button the arrows walk the focus along the window's
            # children, which the burst does not follow.
            Left | Right | Up | Down) ((focus <= 2)) && focus=-1 ;;
            esac
            BURST+=(key --delay 0 "$key")
            BURST_KEY_COUNT=$((BURST_KEY_COUNT + 1))
            continue
        fi
        # Half the clicks go anywhere in the window, half onto a control.
        while :; do
            if ((RANDOM % 2)); then
                x=$((RANDOM % CLIENT_W)) y=$((RANDOM % CLIENT_H))
            else
                kind=$((RANDOM % 4))
                case $kind in
                0) rect=$START_RECT ;;
                1) rect=$STOP_RECT ;;
                2) rect=$(item_rect $((RANDOM % 8))) ;;
                3) rect=$BAR_RECT ;;
                esac
                read -ra target <<<"$rect"
                x=$((target[0] + RANDOM % target[2])) y=$((target[1] + RANDOM % target[3]))
            fi
            inside "$x" "$y" "$CLOSE_RECT" 4 || break
        done
        # A press on a control moves the focus to it; a press near a
        # control's edge may or may not, and one elsewhere leaves it.
        local f new=unchanged
        for f in 0 2 4; do
            if inside "$x" "$y" "${focusable[f]}" -2; then
                new=$f
            elif inside "$x" "$y" "${focusable[f]}" 2; then
                new=unknown
            fi
        done
        if inside "$x" "$y" "240 272 81 153" 2; then
            new=unknown
            for f in 0 1 2 3 4 5 6 7; do inside "$x" "$y" "$(item_rect "$f")" -2 && new=3; done
        fi
        case $new in
        unchanged) ;;
        unknown) focus=-1 ;;
        *) focus=$new ;;
        esac
        BURST+=(mousemove $((CLIENT_X + x)) $((CLIENT_Y + y)) mousedown 1 mouseup 1)
        BURST_CLICK_COUNT=$((BURST_CLICK_COUNT + 1))
    done
}

# DRAGS drags of the thumb from end to end, the first from where it stands
# at FROM to the left end, then alternately to the right and the left; an
# even number ends at the right end. Each drag presses on the thumb, moves
# in a dozen uneven steps to well past the far end and lets go there.
thumb_drags() {
    local drags=$1 from=$2 d s x y at target
    DRAGS=()
    DRAG_MOTION_COUNT=0
    at=$(thumb_centre_x "$from")
    for ((d = 0; d < drags; d++)); do
        ((d % 2 == 0)) && target=169 || target=384
        DRAGS+=(mousemove $((CLIENT_X + at)) $((CLIENT_Y + THUMB_Y)) mousedown 1)
        for ((s = 1; s <= 12; s++)); do
            x=$((at + (target - at) * s / 12 + (s < 12 ? RANDOM % 7 - 3 : 0)))
            y=$((THUMB_Y + RANDOM % 9 - 4))
            DRAGS+=(mousemove $((CLIENT_X + x)) $((CLIENT_Y + y)))
            DRAG_MOTION_COUNT=$((DRAG_MOTION_COUNT + 1))
        done
        DRAGS+=(mouseup 1)
        ((target == 169)) && at=$(thumb_centre_x 0) || at=$(thumb_centre_x 100)
    done
}

# COUNT clicks on colour items: a quarter of them on the item already
# selected, the rest on any item. The burst left some item selected, which
# the first click does not know. Sets LAST_ITEM.
colour_clicks() {
    local count=$1 i item current=-1 x y
    COLOURS=()
    RECLICKS=0
    for ((i = 0; i < count; i++)); do
        if ((current >= 0 && RANDOM % 4 == 0)); then item=$current; else item=$((RANDOM % 8)); fi
        ((item == current)) && RECLICKS=$((RECLICKS + 1))
        read -r x y <<<"$(colour_item_centre "$item")"
        COLOURS+=(mousemove $((CLIENT_X + x)) $((CLIENT_Y + y)) mousedown 1 mouseup 1)
        current=$item
    done
    LAST_ITEM=$current
}

# Waits until the program has worked through the input sent so far: with the
# ball standing, it then uses no processor time at all. Its CPU time, in clock
# ticks of 10 ms, may grow by one tick in 300 ms, not more.
rel_cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$E2E_APP_PID/stat" 2>/dev/null; }
rel_idle() {
    local before after
    before=$(rel_cpu_ticks) || return 1
    sleep 0.3
    after=$(rel_cpu_ticks) || return 1
    ((after - before <= 1))
}

# ---------------------------------------------------------------- the run

e2e_start_display
rel_desktop_bus
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_start_app
e2e_log "random seed $SEED"

# The ball runs from the start, so that the burst finds it moving.
e2e_click $START_BUTTON
e2e_wait_for 5 e2e_ball_moved_from "$START_BOX" || e2e_fail "the ball did not move within 5 s of Start"

random_burst 1000
e2e_log "burst: $BURST_KEY_COUNT random keys and $BURST_CLICK_COUNT random clicks"
rel_xdo "${BURST[@]}"

# Stop, then the speed bar gets the focus (Stop, the colour item, the bar)
# and a position the first drag must move the thumb away from.
e2e_click $STOP_BUTTON
e2e_key Tab Tab Home Page_Down Page_Down Page_Down
e2e_wait_for 20 rel_idle || e2e_fail "the program was still busy 20 s after the burst"
e2e_app_exited && e2e_fail "the program ended during the burst (exit code $(e2e_app_rc))"
e2e_log "burst survived; speed set to 30"

thumb_drags 100 30
e2e_log "drags: 100 from end to end, with $DRAG_MOTION_COUNT pointer moves"
rel_xdo "${DRAGS[@]}"
e2e_wait_for 60 rel_idle || e2e_fail "the program was still busy 60 s after the drags"
seen=$(rel_speed_shown 100) || e2e_fail "after the drags: $seen"
e2e_log "after the drags: $seen"

# Back to speed 10 for the rest, from the bar that still has the focus.
e2e_key Page_Up Page_Up Page_Up Page_Up Page_Up Page_Up Page_Up Page_Up Page_Up
e2e_wait_for 10 rel_idle || e2e_fail "the program was still busy 10 s after setting the speed"
e2e_wait_for 5 e2e_ball_standing_still || e2e_fail "the ball still moves after Stop"
# The burst may have left the ball outside the field, where it cannot be
# seen; a short run brings it back at once.
if [[ $BOX == none ]]; then
    e2e_click $START_BUTTON
    e2e_wait_for 5 e2e_ball_moved_from none || e2e_fail "the ball did not come back into the field"
    e2e_click $STOP_BUTTON
    e2e_wait_for 5 e2e_ball_standing_still || e2e_fail "the ball still moves after Stop"
fi
ANCHOR=$BOX
e2e_log "the ball stands at $ANCHOR"

colour_clicks 1000
e2e_log "colours: 1000 clicks, $RECLICKS of them on the item already selected, the last on ${ITEM_NAME[LAST_ITEM]}"
rel_xdo "${COLOURS[@]}"
# xdotool is done long before a slow program is: the clicks wait in its
# queue. The storm of Stop and Start below must not be taken for over while
# these are still being worked through, so the program must be idle first.
e2e_wait_for 60 rel_idle || e2e_fail "the program was still busy 60 s after the colour clicks"

# 500 clicks, alternately Stop and Start, ending on Start: the ball runs.
since=$(e2e_now_ms)
read -r sx sy <<<"$START_BUTTON"
read -r tx ty <<<"$STOP_BUTTON"
CLICKS=()
for ((i = 0; i < 250; i++)); do
    CLICKS+=(mousemove $((CLIENT_X + tx)) $((CLIENT_Y + ty)) mousedown 1 mouseup 1)
    CLICKS+=(mousemove $((CLIENT_X + sx)) $((CLIENT_Y + sy)) mousedown 1 mouseup 1)
done
rel_xdo "${CLICKS[@]}"
# Moving twice: once could still be a Start in the middle of the storm.
e2e_wait_for 30 e2e_ball_moved_from "$ANCHOR" && e2e_wait_for 30 e2e_ball_moved_from "$BOX" ||
    e2e_fail "after 500 clicks ending on Start the ball does not keep moving"
e2e_log "500 clicks ending on Start: the ball runs"

# 500 presses from the keyboard, Start having the focus after its click:
# Space on Start, Tab twice past the close button to Stop, Enter on Stop, and
# back again, ending on Stop: the ball stands.
KEYS=()
for ((i = 0; i < 250; i++)); do
    KEYS+=(space Tab Tab Return)
    ((i < 249)) && KEYS+=(shift+Tab shift+Tab)
done
rel_xdo key --delay 0 "${KEYS[@]}"
e2e_wait_for 60 rel_idle || e2e_fail "the program was still busy 60 s after the key presses"
e2e_wait_for 5 e2e_ball_standing_still || e2e_fail "after 500 key presses ending on Stop the ball still moves"
STORM_STOP="10|$BOX|1|$(e2e_max_ticks "$since")"
e2e_log "500 key presses (${#KEYS[@]} keystrokes) ending on Stop: the ball stands at $BOX"

# Speed 1 for the timed runs, from Stop (the colour item, the bar): one pixel
# a tick on both axes tells each tick apart, where at speed 10 the same
# places come round again too soon to count ticks by them.
e2e_key Tab Tab Home Right

# Three seconds of running, timed by xdotool itself between the two clicks:
# 150 ticks of 20 ms, give or take 5 %. The toolkit drops the ticks that a
# process kept from running for more than 20 ms has missed, so on a machine
# overloaded for a moment a run may come out short; up to three runs are
# made, and one of them must hit. A timer that runs twice, or not at all,
# misses every time. Each run must also go on along the path.
TIMED=()
timed_ticks="" centre=""
for attempt in 1 2 3; do
    rel_xdo mousemove $((CLIENT_X + sx)) $((CLIENT_Y + sy)) mousedown 1 mouseup 1 sleep 3 \
        mousemove $((CLIENT_X + tx)) $((CLIENT_Y + ty)) mousedown 1 mouseup 1
    e2e_wait_for 5 e2e_ball_standing_still || e2e_fail "the ball still moves after timed run $attempt's Stop"
    TIMED+=("1|$BOX|0|400")
    mapfile -t FITS < <(rel_track "$ANCHOR" "$STORM_STOP" "${TIMED[@]}")
    ((${#FITS[@]})) || e2e_fail "from $ANCHOR the runs $STORM_STOP ${TIMED[*]} (speed|box|ticks) are off the ball's path"
    ticks_seen=""
    for fit in "${FITS[@]}"; do
        read -r ticks left top <<<"$fit"
        ticks_seen+="${ticks_seen:+ or }$ticks"
        # The ball's centre, which after runs at speeds 10 and 1 is always
        # inside the field.
        [[ -z $centre ]] && centre="$((PANEL_X + left + 12)),$((PANEL_Y + top + 12))"
        if ((ticks * 20 >= 150 * 19 && ticks * 20 <= 150 * 21)); then
            centre="$((PANEL_X + left + 12)),$((PANEL_Y + top + 12))"
            timed_ticks=$ticks
        fi
    done
    e2e_log "timed run $attempt stopped at $BOX, on the path after $ticks_seen ticks"
    [[ -n $timed_ticks ]] && break
    centre=""
done
[[ -n $timed_ticks ]] || e2e_fail "none of three timed runs of 3 s took 150 ticks within 5 %"
e2e_log "the timer's rate holds: $timed_ticks ticks in 3 s"

e2e_grab "$E2E_TMP/final.ppm" || e2e_fail "cannot take a screenshot"
fill=$(e2e_pixels "$E2E_TMP/final.ppm" "$centre")
e2e_colour_near "$fill" "${ITEM_RGB[LAST_ITEM]}" ||
    e2e_fail "the ball's centre at $centre is $fill, not ${ITEM_RGB[LAST_ITEM]} (${ITEM_NAME[LAST_ITEM]})"
e2e_log "the ball is ${ITEM_NAME[LAST_ITEM]}"
seen=$(rel_speed_shown 1) || e2e_fail "at the end: $seen"
e2e_log "at the end: $seen"

e2e_click $CLOSE_BUTTON
rc=$(e2e_wait_exit 10) || e2e_fail "after the storms the program still runs 10 s after Close"
[[ $rc == 0 ]] || e2e_fail "after the storms the program ended with exit code $rc, not 0"
e2e_log "closed with exit code 0"
e2e_pass
