#!/bin/bash
# Clicking a colour item paints the standing ball in that item's colour,
# and the outline stays black around it.
source "$(dirname "$0")/harness.sh" "$@"

# Each item is a cell 71 x 17 at 8, 13 + 17 * I inside the group at 240,272,
# and a click anywhere in the cell chooses it, down to its last column and
# row of pixels, far to the right of the caption.
CELL_X=$((240 + 8)) CELL_Y=$((272 + 13)) CELL_W=71 CELL_H=17

# item index | name | the ball's fill (R G B) | where in the cell (x y)
cases=(
    "0|Red|255 0 0|35 8"
    "1|Blue|0 0 255|60 8"
    "2|Green|0 128 0|70 16"
    "3|Yellow|255 255 0|65 0"
    "4|White|255 255 255|0 8"
    "5|Black|0 0 0|70 0"
    "6|Purple|128 0 128|50 16"
    "7|Lime|0 255 0|70 16"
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
    IFS='|' read -r index name rgb at <<<"$case"
    read -r dx dy <<<"$at"
    e2e_click $((CELL_X + dx)) $((CELL_Y + CELL_H * index + dy))
    e2e_wait_for 5 ball_coloured "$rgb" ||
        e2e_fail "after clicking $name at $dx,$dy in its cell the ball's centre, fill and outline are" \
            "${SEEN[*]/%/;} not $rgb, $rgb and black"
    e2e_log "$name, clicked at $dx,$dy in its cell: $rgb"
done

# A click on the group's frame right of the cells, or on its caption,
# chooses nothing: the ball stays Lime.
for at in "$((CELL_X + CELL_W)) $((CELL_Y + 40))" "260 276"; do
    e2e_click $at
    sleep 0.3
    ball_coloured "0 255 0" || e2e_fail "a click on the group's frame at $at changed the ball to ${SEEN[*]/%/;}"
done

e2e_pass
