#!/bin/bash
# The window as it opens: its title, class, icon names, icon and client
# size, and the ball in white with a black outline at its stored place, the
# same in each mirror image, standing still until Start.
source "$(dirname "$0")/harness.sh" "$@"

e2e_start_display
e2e_start_app

title=$(xprop -id "$WIN" _NET_WM_NAME WM_NAME)
[[ $title == *'_NET_WM_NAME(UTF8_STRING) = "Form1"'* ]] || e2e_fail "the window's title is not Form1: $title"
[[ $title == *'WM_NAME('*') = "Form1"'* ]] || e2e_fail "the window's WM_NAME is not Form1: $title"

class=$(xprop -id "$WIN" WM_CLASS)
[[ $class == *'"bouncing-ball"'* ]] || e2e_fail "WM_CLASS does not name bouncing-ball: $class"
# Both the instance and the class name: desktops find the window's menu
# entry, and so its name and icon, by either.
[[ $class == 'WM_CLASS(STRING) = "bouncing-ball", "bouncing-ball"' ]] ||
    e2e_fail "WM_CLASS is not exactly \"bouncing-ball\", \"bouncing-ball\": $class"

icon_name=$(xprop -id "$WIN" _NET_WM_ICON_NAME)
[[ $icon_name == '_NET_WM_ICON_NAME(UTF8_STRING) = "bouncing-ball"' ]] ||
    e2e_fail "the window's icon name is not bouncing-ball: $icon_name"
# Task bars that know only the older property read this one.
legacy_icon_name=$(xprop -id "$WIN" WM_ICON_NAME)
[[ $legacy_icon_name == 'WM_ICON_NAME(STRING) = "bouncing-ball"' ]] ||
    e2e_fail "the window's legacy icon name is not bouncing-ball: $legacy_icon_name"

# The window's icon, as a task bar shows it: a 32x32 image among those in
# _NET_WM_ICON (each one width, height, then ARGB pixels row by row), and
# the same picture as the menu entry's 32x32 icon, so that the window and
# its entry look alike. Fully transparent pixels count as one colour.
icon=$(xprop -id "$WIN" _NET_WM_ICON)
[[ $icon == *'Icon (32 x 32)'* ]] || e2e_fail "the window has no 32x32 icon: ${icon:0:200}"
xprop -id "$WIN" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= *//' | tr ',' '\n' |
    awk '{ v[NR] = $1 + 0; n = NR }
        END {
            for (i = 1; i + 1 <= n; i += 2 + v[i] * v[i + 1]) {
                if (v[i] != 32 || v[i + 1] != 32) continue
                for (j = i + 2; j < i + 2 + 1024; j++) printf "%.0f\n", v[j] < 16777216 ? 0 : v[j]
                exit
            }
        }' >"$E2E_TMP/window-icon.txt"
entry_icon="$E2E_HERE/../../share/icons/hicolor/32x32/apps/bouncing-ball.png"
convert "$entry_icon" -depth 8 rgba:- | od -An -v -tu1 -w4 |
    awk '{ printf "%.0f\n", $4 == 0 ? 0 : (($4 * 256 + $1) * 256 + $2) * 256 + $3 }' >"$E2E_TMP/entry-icon.txt" ||
    e2e_fail "cannot read the menu entry's icon $entry_icon"
(($(wc -l <"$E2E_TMP/window-icon.txt") == 1024)) || e2e_fail "the window's 32x32 icon could not be read from _NET_WM_ICON"
differing=$(paste -d ' ' "$E2E_TMP/window-icon.txt" "$E2E_TMP/entry-icon.txt" | awk '$1 != $2 { n++ } END { print n + 0 }')
((differing == 0)) || e2e_fail "the window's 32x32 icon differs from the menu entry's in $differing of 1024 pixels"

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

# The circle on the screen is the same in each mirror image: left to right,
# and top to bottom.
convert "$E2E_TMP/first.ppm" -crop "${BALL_SIZE}x${BALL_SIZE}+$left+$top" +repage "$E2E_TMP/ball.ppm" ||
    e2e_fail "cannot cut the ball out of the screenshot"
for mirror in -flop -flip; do
    convert "$E2E_TMP/ball.ppm" "$mirror" "$E2E_TMP/mirrored.ppm" || e2e_fail "cannot mirror the ball's picture"
    differing=$(compare -metric AE "$E2E_TMP/ball.ppm" "$E2E_TMP/mirrored.ppm" null: 2>&1)
    [[ $differing == 0 ]] || e2e_fail "the ball differs from its mirror image ($mirror) in $differing pixels"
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
