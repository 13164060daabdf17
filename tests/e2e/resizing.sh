#!/bin/bash
# The window resized through the window manager, smaller and larger than it
# opens: the controls stay where they were in the client area and keep their
# look, without scroll bars or any other control appearing, and the area a
# larger window adds is plain face colour. Back at its first size the window
# looks exactly as it did when it opened.
source "$(dirname "$0")/harness.sh" "$@"

# how the size is changed | the client width and height asked for
cases=(
    "corner drag|200|150"
    "corner drag|800|700"
    "configure request|378|446"
)

# FRAME_X FRAME_Y FRAME_W FRAME_H: openbox's frame around the window.
read_frame() {
    local frame info
    frame=$(xwininfo -id "$WIN" -tree | awk '/Parent window id:/ {print $4}')
    info=$(xwininfo -id "$frame") || e2e_fail "cannot read the frame of window $WIN"
    FRAME_X=$(awk '/Absolute upper-left X:/ {print $NF}' <<<"$info")
    FRAME_Y=$(awk '/Absolute upper-left Y:/ {print $NF}' <<<"$info")
    FRAME_W=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
    FRAME_H=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
}

client_is() {
    e2e_read_geometry
    [[ "${CLIENT_W}x${CLIENT_H}" == "$1x$2" ]]
}
frame_at_origin() {
    read_frame
    [[ "$FRAME_X,$FRAME_Y" == 0,0 ]]
}

# resize_by HOW W H
resize_by() {
    case $1 in
    "corner drag")
        # The press lands just inside the frame's bottom right corner, which
        # openbox-rc.xml makes a handle to resize by; the corner then moves
        # by as much as the client's size is to change.
        read_frame
        local x=$((FRAME_X + FRAME_W - 2 - CLIENT_X)) y=$((FRAME_Y + FRAME_H - 2 - CLIENT_Y))
        e2e_drag "$x" "$y" $((x + $2 - CLIENT_W)) $((y + $3 - CLIENT_H))
        ;;
    # What a program's own request to be resized asks the window manager.
    "configure request") xdotool windowsize "$WIN" "$2" "$3" || e2e_fail "xdotool could not ask for the size $2x$3" ;;
    *) e2e_fail "unknown way of resizing: $1" ;;
    esac
}

# looks_right W H: the client area as the stored look has it where the two
# overlap, and face colour all over the rest.
DIFFERING="" EXTRA=""
looks_right() {
    local w=$1 h=$2 keep_w=$(($1 < 378 ? $1 : 378)) keep_h=$(($2 < 446 ? $2 : 446))
    e2e_grab "$E2E_TMP/resized.ppm" || return 1
    convert "$E2E_TMP/stored.ppm" -crop "${keep_w}x${keep_h}+0+0" +repage "$E2E_TMP/stored-part.ppm"
    convert "$E2E_TMP/resized.ppm" -crop "${keep_w}x${keep_h}+0+0" +repage "$E2E_TMP/resized-part.ppm"
    DIFFERING=$(compare -metric AE "$E2E_TMP/stored-part.ppm" "$E2E_TMP/resized-part.ppm" null: 2>&1)
    [[ $DIFFERING == 0 ]] || return 1
    # The strips right of and below the stored size, where there are any.
    local strips=() strip
    ((w > 378)) && strips+=("$((w - 378))x${h}+378+0")
    ((h > 446)) && strips+=("${w}x$((h - 446))+0+446")
    EXTRA=""
    for strip in "${strips[@]}"; do
        EXTRA=$(convert "$E2E_TMP/resized.ppm" -crop "$strip" +repage -format \
            '%k %[fx:int(255*p{0,0}.r+0.5)] %[fx:int(255*p{0,0}.g+0.5)] %[fx:int(255*p{0,0}.b+0.5)]' info:)
        [[ $EXTRA == "1 $FACE" ]] || return 1
    done
}

e2e_start_display
e2e_start_app
e2e_grab "$E2E_TMP/stored.ppm" || e2e_fail "cannot take a screenshot"
# The form's own colour, left of the field and above it.
FACE=$(e2e_pixels "$E2E_TMP/stored.ppm" "8,8")

# The window opens in the screen's middle; its title bar dragged to the top
# left corner makes room to grow.
read_frame
e2e_drag $((CLIENT_W / 2)) -10 $((CLIENT_W / 2 - FRAME_X)) $((-10 - FRAME_Y))
e2e_wait_for 5 frame_at_origin || e2e_fail "dragging the title bar did not move the window to 0,0 (its frame is at $FRAME_X,$FRAME_Y)"
e2e_read_geometry
e2e_log "moved to the screen's top left corner, the client at $CLIENT_X,$CLIENT_Y"

for case in "${cases[@]}"; do
    IFS='|' read -r how w h <<<"$case"
    resize_by "$how" "$w" "$h"
    e2e_wait_for 5 client_is "$w" "$h" || e2e_fail "$how to ${w}x$h: the client area is ${CLIENT_W}x${CLIENT_H}"
    if ! e2e_wait_for 5 looks_right "$w" "$h"; then
        cp "$E2E_TMP/stored.ppm" "$PWD/$E2E_NAME-stored.png" 2>/dev/null
        cp "$E2E_TMP/resized.ppm" "$PWD/$E2E_NAME-${w}x$h.png" 2>/dev/null
        e2e_fail "$how to ${w}x$h: $DIFFERING pixels of the stored look differ" \
            "${EXTRA:+and the added area has (colours, first colour) $EXTRA, not 1 $FACE}"
    fi
    e2e_log "$how to ${w}x$h: the stored look is kept${EXTRA:+, the added area plain face colour $FACE}"
done

e2e_pass
