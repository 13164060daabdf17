#!/bin/bash
# Every way of closing the window ends the program with exit code 0 within a
# few seconds, whether the ball stands or runs. Arguments that the toolkit
# would otherwise act on are ignored: the window opens on the X display as
# always and closes the same way.
source "$(dirname "$0")/harness.sh" "$@"

# how it is closed | the ball's state at that moment
cases=(
    "close-button|stopped"
    "close-button|running"
    "key c|stopped"
    "key c|running"
    "key alt+c|stopped"
    "key alt+c|running"
    "alt+F4|stopped"
    "alt+F4|running"
    "title-bar close box|stopped"
    "title-bar close box|running"
    "key Tab space|stopped"
    "key Tab Return|running"
)

# The centre of the close box on the title bar, in absolute coordinates.
# Openbox draws each title-bar button as a small square window of the frame;
# with the layout in openbox-rc.xml the close box is the rightmost of them.
close_box_centre() {
    local frame frame_top
    frame=$(xwininfo -id "$WIN" -tree | awk '/Parent window id:/ {print $4}')
    frame_top=$(xwininfo -id "$frame" | awk '/Absolute upper-left Y:/ {print $NF}')
    xwininfo -id "$frame" -tree | awk -v top="$frame_top" -v bottom="$CLIENT_Y" '
        {
            for (i = 1; i < NF; i++) {
                if ($i !~ /^[0-9]+x[0-9]+[+-][0-9]+[+-][0-9]+$/ || $(i + 1) !~ /^[+-][0-9]+[+-][0-9]+$/) continue
                split($i, size, /[x+-]/); split(substr($(i + 1), 2), at, /[+-]/)
                w = size[1]; h = size[2]; x = at[1]; y = at[2]
                if (w == h && w >= 8 && w <= 32 && y >= top && y + h <= bottom && (!found || x > bx)) {
                    found = 1; bx = x; by = y; bs = w
                }
            }
        }
        END { if (found) print bx + int(bs / 2), by + int(bs / 2) }'
}

close_by() {
    local way=$1
    case $way in
    close-button) e2e_click $CLOSE_BUTTON ;;
    alt+F4)
        # Openbox takes this key from the keyboard, through its grab, and
        # asks the window to close; XTEST input is what reaches that grab.
        e2e_key alt+F4
        ;;
    "title-bar close box")
        local at
        at=$(close_box_centre)
        [[ -n $at ]] || e2e_fail "no close box found on the title bar of window $WIN"
        e2e_pointer_to $at
        xdotool click 1 || e2e_fail "xdotool could not click the close box at $at"
        ;;
    key\ *) e2e_key ${way#key } ;;
    *) e2e_fail "unknown way of closing: $way" ;;
    esac
}

e2e_start_display

for case in "${cases[@]}"; do
    IFS='|' read -r way state <<<"$case"
    e2e_start_app
    if [[ $state == running ]]; then
        e2e_click $START_BUTTON
        e2e_wait_for 5 e2e_ball_moved_from "$START_BOX" || e2e_fail "$way, $state: the ball did not move within 5 s of Start"
    fi
    close_by "$way"
    rc=$(e2e_wait_exit 5) || e2e_fail "$way, $state: the program still runs 5 s after closing its window"
    [[ $rc == 0 ]] || e2e_fail "$way, $state: the program ended with exit code $rc, not 0"
    e2e_log "$way, $state: exit code 0"
done

# The window as a plain start shows it, to hold the one started with
# toolkit arguments against.
e2e_pointer_to 1000 740
e2e_start_app
e2e_grab "$E2E_TMP/plain.ppm" || e2e_fail "cannot take a screenshot"
e2e_stop_app

e2e_start_app -platform offscreen -style fusion -geometry 10x10
[[ "${CLIENT_W}x${CLIENT_H}" == 378x446 ]] ||
    e2e_fail "started with toolkit arguments, the client area is ${CLIENT_W}x${CLIENT_H}, not 378x446"
e2e_grab "$E2E_TMP/with-arguments.ppm" || e2e_fail "cannot take a screenshot"
if ! differing=$(compare -metric AE "$E2E_TMP/plain.ppm" "$E2E_TMP/with-arguments.ppm" null: 2>&1); then
    cp "$E2E_TMP/plain.ppm" "$PWD/$E2E_NAME-plain.png" 2>/dev/null
    cp "$E2E_TMP/with-arguments.ppm" "$PWD/$E2E_NAME-with-arguments.png" 2>/dev/null
    e2e_fail "started with toolkit arguments, the window looks different in $differing pixels"
fi
e2e_click $CLOSE_BUTTON
rc=$(e2e_wait_exit 5) || e2e_fail "started with toolkit arguments, the program still runs 5 s after Close"
[[ $rc == 0 ]] || e2e_fail "started with toolkit arguments, the program ended with exit code $rc, not 0"
e2e_log "toolkit arguments ignored, exit code 0"

e2e_pass
