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
    "key shift+c|stopped"
    "key alt+shift+c|running"
    "key Caps_Lock c Caps_Lock|stopped"
    "alt+F4|stopped"
    "alt+F4|running"
    "title-bar close box|stopped"
    "title-bar close box|running"
    "key Tab space|stopped"
    "key Tab Return|running"
    "window menu by keyboard|stopped"
    "window menu by keyboard|running"
    "window menu by mouse|stopped"
    "window menu by mouse|running"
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

# The window menu that openbox shows over the window, as MENU_X MENU_Y
# (absolute) MENU_W MENU_H: the one viewable top-level window besides the
# window's own frame that is bigger than openbox's tiny helper windows.
MENU_X="" MENU_Y="" MENU_W="" MENU_H=""
menu_shown() {
    local frame root id info
    frame=$(xwininfo -id "$WIN" -tree | awk '/Parent window id:/ {print $4}')
    root=$(xwininfo -root | awk '/Window id:/ {print $4}')
    for id in $(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null); do
        id=$(printf '0x%x' "$id")
        [[ $id == "$frame" || $id == "$root" ]] && continue
        info=$(xwininfo -id "$id" 2>/dev/null) || continue
        MENU_X=$(awk '/Absolute upper-left X:/ {print $NF}' <<<"$info")
        MENU_Y=$(awk '/Absolute upper-left Y:/ {print $NF}' <<<"$info")
        MENU_W=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
        MENU_H=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
        ((MENU_W > 32 && MENU_H > 32)) && return 0
    done
    return 1
}

# CLOSE_ENTRY: the middle of the menu's last entry, which is Close, in
# absolute coordinates, found in a screenshot of the menu: its entries' texts
# and icons are dark on a light ground, and the last band of rows with dark
# pixels in them is the last entry's. A point at the band's height near the
# menu's right edge, where no text reaches, changes colour when the entry is
# selected; SELECT_POINT and UNSELECTED hold that point and its colour.
find_close_entry() {
    import -silent -window root -crop "${MENU_W}x${MENU_H}+${MENU_X}+${MENU_Y}" +repage "$E2E_TMP/menu.ppm" ||
        e2e_fail "cannot take a screenshot of the window menu"
    local band
    band=$(convert "$E2E_TMP/menu.ppm" -depth 8 rgb:- | od -An -v -tu1 -w3 |
        awk -v w="$MENU_W" -v h="$MENU_H" '
            $1 < 80 && $2 < 80 && $3 < 80 { dark[int((NR - 1) / w)] = 1 }
            END {
                for (y = 0; y < h; y++)
                    if (y in dark) { if (!((y - 1) in dark)) top = y; bottom = y; found = 1 }
                if (found) print top, bottom
            }')
    [[ -n $band ]] || e2e_fail "no entry to be seen in the window menu at ${MENU_W}x${MENU_H}+${MENU_X}+${MENU_Y}"
    local y=$(((${band% *} + ${band#* }) / 2))
    CLOSE_ENTRY="$((MENU_X + MENU_W / 2)) $((MENU_Y + y))"
    SELECT_POINT="$((MENU_W - 6)),$y"
    UNSELECTED=$(e2e_pixels "$E2E_TMP/menu.ppm" "$SELECT_POINT")
    e2e_log "the window menu is at ${MENU_W}x${MENU_H}+${MENU_X}+${MENU_Y}; its last entry spans rows $band"
}
close_entry_selected() {
    import -silent -window root -crop "${MENU_W}x${MENU_H}+${MENU_X}+${MENU_Y}" +repage "$E2E_TMP/menu.ppm" || return 1
    ! e2e_colour_near "$(e2e_pixels "$E2E_TMP/menu.ppm" "$SELECT_POINT")" "$UNSELECTED" 16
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
    "window menu by keyboard")
        # Alt+Space opens the window menu (see openbox-rc.xml) with no entry
        # selected; Up from there selects the last one, Close.
        e2e_key alt+space
        e2e_wait_for 5 menu_shown || e2e_fail "$way: Alt+Space showed no window menu within 5 s"
        find_close_entry
        e2e_key Up
        e2e_wait_for 5 close_entry_selected || e2e_fail "$way: Up did not select the menu's last entry, Close"
        e2e_key Return
        ;;
    "window menu by mouse")
        # A right click on the title bar, above the client area's middle.
        e2e_pointer_to $((CLIENT_X + CLIENT_W / 2)) $((CLIENT_Y - 10))
        xdotool click 3 || e2e_fail "xdotool could not right-click the title bar"
        e2e_wait_for 5 menu_shown || e2e_fail "$way: a right click on the title bar showed no window menu within 5 s"
        find_close_entry
        e2e_pointer_to $CLOSE_ENTRY
        e2e_wait_for 5 close_entry_selected || e2e_fail "$way: the pointer on the menu's last entry at $CLOSE_ENTRY did not select it"
        xdotool click 1 || e2e_fail "xdotool could not click the menu's entry Close"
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
