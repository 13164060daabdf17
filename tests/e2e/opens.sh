#!/bin/bash
# The window as it opens: its title, class and client size, and the ball in
# white with a black outline at its stored place, standing still until Start.
source "$(dirname "$0")/harness.sh" "$@"

e2e_start_display
e2e_start_app

title=$(xprop -id "$WIN" _NET_WM_NAME WM_NAME)
[[ $title == *'_NET_WM_NAME(UTF8_STRING) = "Form1"'* ]] || e2e_fail "the window's title is not Form1: $title"
[[ $title == *'WM_NAME('*') = "Form1"'* ]] || e2e_fail "the window's WM_NAME is not Form1: $title"

class=$(xprop -id "$WIN" WM_CLASS)
[[ $class == *'"bouncing-ball"'* ]] || e2e_fail "WM_CLASS does not name bouncing-ball: $class"

[[ "${CLIENT_W}x${CLIENT_H}" == 378x446 ]] || e2e_fail "the client area is ${CLIENT_W}x${CLIENT_H}, not 378x446"

# The ball's box on the screen: its centre, and the middle of its outline on
# each of the four sides.
cx=$((PANEL_X + BALL_LEFT + 12)) cy=$((PANEL_Y + BALL_TOP + 12))
left=$((PANEL_X + BALL_LEFT)) right=$((left + BALL_SIZE - 1))
top=$((PANEL_Y + BALL_TOP)) bottom=$((top + BALL_SIZE - 1))

e2e_grab "$E2E_TMP/first.ppm" || e2e_fail "cannot take a screenshot"
mapfile -t seen < <(e2e_pixels "$E2E_TMP/first.ppm" "$cx,$cy" "$left,$cy" "$right,$cy" "$cx,$top" "$cx,$bottom")
e2e_colour_near "${seen[0]}" "255 255 255" || e2e_fail "the ball's centre is ${seen[0]}, not white"
for i in 1 2 3 4; do
    e2e_colour_near "${seen[i]}" "0 0 0" 40 || e2e_fail "the ball's outline at point $i is ${seen[i]}, not black"
done

start_box="$BALL_LEFT $BALL_TOP $((BALL_LEFT + BALL_SIZE - 1)) $((BALL_TOP + BALL_SIZE - 1))"
box=$(e2e_ball_box "$E2E_TMP/first.ppm")
[[ $box == "$start_box" ]] || e2e_fail "the ball's outline spans $box in the field, not $start_box"

# Watching for half a second is the point here: the ball must not move on
# its own before Start, which 25 timer ticks would show.
sleep 0.5
e2e_grab "$E2E_TMP/later.ppm" || e2e_fail "cannot take a screenshot"
box=$(e2e_ball_box "$E2E_TMP/later.ppm")
[[ $box == "$start_box" ]] || e2e_fail "the ball moved before Start: its outline now spans $box"

e2e_pass
