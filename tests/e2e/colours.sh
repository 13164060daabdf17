#!/bin/bash
# Clicking a colour item paints the standing ball in that item's colour,
# and the outline stays black around it.
source "$(dirname "$0")/harness.sh" "$@"

# item index | name | the ball's fill (R G B)
cases=(
    "0|Red|255 0 0"
    "1|Blue|0 0 255"
    "2|Green|0 128 0"
    "3|Yellow|255 255 0"
    "4|White|255 255 255"
    "5|Black|0 0 0"
    "6|Purple|128 0 128"
    "7|Lime|0 255 0"
)

CENTRE="$((PANEL_X + BALL_LEFT + 12)),$((PANEL_Y + BALL_TOP + 12))"
# A fill pixel well away from the centre, and the outline at the far left.
INSIDE="$((PANEL_X + BALL_LEFT + 5)),$((PANEL_Y + BALL_TOP + 12))"
OUTLINE="$((PANEL_X + BALL_LEFT)),$((PANEL_Y + BALL_TOP + 12))"

SEEN=()
ball_coloured() {
    e2e_grab "$E2E_TMP/shot.ppm" || return 1
    mapfile -t SEEN < <(e2e_pixels "$E2E_TMP/shot.ppm" "$CENTRE" "$INSIDE" "$OUTLINE")
    e2e_colour_near "${SEEN[0]:-}" "$1" && e2e_colour_near "${SEEN[1]:-}" "$1" && e2e_colour_near "${SEEN[2]:-}" "0 0 0" 40
}

e2e_start_display
e2e_start_app
for case in "${cases[@]}"; do
    IFS='|' read -r index name rgb <<<"$case"
    e2e_click $(colour_item_centre "$index")
    e2e_wait_for 5 ball_coloured "$rgb" ||
        e2e_fail "after clicking $name the ball's centre, fill and outline are ${SEEN[*]/%/;}" \
            "not $rgb, $rgb and black"
    e2e_log "$name: $rgb"
done

e2e_pass
