#!/bin/bash
# The window worked from the keyboard alone: Start has the focus when it
# opens; Tab walks Start, the close button, Stop, the selected colour item,
# the scroll bar and back to Start; Space and Enter press the focused
# button; the arrow keys move the colour selection and the scroll bar.
source "$(dirname "$0")/harness.sh" "$@"

CENTRE="$((PANEL_X + BALL_LEFT + 12)),$((PANEL_Y + BALL_TOP + 12))"
SEEN=""
ball_centre_is() {
    e2e_grab "$E2E_TMP/shot.ppm" || return 1
    SEEN=$(e2e_pixels "$E2E_TMP/shot.ppm" "$CENTRE")
    e2e_colour_near "$SEEN" "$1"
}

e2e_start_display

# Space right after the window opens presses Start.
e2e_start_app
e2e_key space
e2e_wait_for 5 e2e_ball_moved_from "$START_BOX" || e2e_fail "Space at the start did not set the ball moving"
e2e_log "Space pressed Start, which had the focus"
e2e_stop_app

# One walk around the whole tab chain. Any stop out of place sends a later
# key to the wrong control, which the next check sees.
e2e_start_app
e2e_key Tab Tab Tab # Start -> close button -> Stop -> the selected item, White
# key | the ball's colour after it (R G B)
colour_steps=(
    "Down|0 0 0"        # Black
    "Right|128 0 128"   # Purple
    "Up|0 0 0"          # Black
    "Left|255 255 255"  # White
    "Up|255 255 0"      # Yellow
)
for step in "${colour_steps[@]}"; do
    IFS='|' read -r key rgb <<<"$step"
    e2e_key "$key"
    e2e_wait_for 5 ball_centre_is "$rgb" || e2e_fail "after $key in the colour group the ball is $SEEN, not $rgb"
done
e2e_log "the arrow keys walked the colours to Yellow"

e2e_key Tab # the scroll bar
before=$(e2e_label_digest)
e2e_key Right # one small step: speed 11
e2e_wait_for 5 e2e_label_changed_from "$before" || e2e_fail "Right on the scroll bar did not change the speed's label"

since=$(e2e_now_ms)
e2e_key Tab space # back round to Start, which the Space presses
e2e_wait_for 5 e2e_ball_moved_from "$START_BOX" || e2e_fail "Space after the scroll bar did not set the ball moving"
e2e_key Tab Tab Return # Start -> close button -> Stop, which Enter presses
e2e_wait_for 5 e2e_ball_standing_still || e2e_fail "Enter on Stop did not stop the ball"
ticks=$(e2e_path_ticks 11 "$BOX|$(e2e_max_ticks "$since")")
[[ -n $ticks ]] || e2e_fail "the ball stopped at $BOX, which is on no tick of its path at speed 11"
e2e_log "Space started and Enter stopped the ball at $BOX, tick $ticks at speed 11"

e2e_pass
