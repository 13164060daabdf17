#!/usr/bin/env bash
# The screenshot reader copies what the screen shows, or fails: a picture of
# a pattern on the root window, taken by it and by ImageMagick's import, must
# be the same bytes, also when freed memory is overwritten at once
# (MALLOC_PERTURB_), which is how a read after a free shows itself.
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$HERE/../desktop.sh" xgrab_check
desktop_need import convert display cmp
desktop_start_display

# A pattern whose every row and column differ, so that a wrong stride or a
# shifted row cannot copy the same picture.
convert -size 96x64 gradient:red-blue \( -size 64x96 gradient:black-lime -rotate 90 \) \
    -compose plus -composite "$DESKTOP_TMP/pattern.png" || desktop_fail "cannot make the pattern"
# display exits with 1 even when it has set the background; what the screen
# shows is checked below instead.
display -window root "$DESKTOP_TMP/pattern.png" 2>/dev/null
X=10 Y=7 W=83 H=49
import -silent -window root -crop "${W}x${H}+${X}+${Y}" +repage -depth 8 rgb:"$DESKTOP_TMP/expected.rgb" ||
    desktop_fail "import cannot read the screen"
[[ $(convert -size "${W}x${H}" -depth 8 rgb:"$DESKTOP_TMP/expected.rgb" -format %k info:) -gt 100 ]] ||
    desktop_fail "the pattern did not reach the screen"

for perturb in "" 165; do
    folder="$DESKTOP_TMP/shots${perturb:+-perturbed}"
    mkdir -p "$folder"
    MALLOC_PERTURB_=$perturb /usr/bin/python3 "$HERE/xgrab.py" "$X" "$Y" "$W" "$H" 0.01 0.5 "$folder" \
        >"$folder/times.txt" || desktop_fail "xgrab failed${perturb:+ with MALLOC_PERTURB_=$perturb}"
    shots=$(wc -l <"$folder/times.txt")
    ((shots >= 2)) || desktop_fail "xgrab took $shots screenshots in 0.5 s"
    for ((n = 1; n <= shots; n++)); do
        convert "$folder/shot-$n.ppm" -depth 8 rgb:"$folder/shot-$n.rgb" ||
            desktop_fail "screenshot $n${perturb:+ (MALLOC_PERTURB_=$perturb)} cannot be read"
        cmp -s "$folder/shot-$n.rgb" "$DESKTOP_TMP/expected.rgb" ||
            desktop_fail "screenshot $n${perturb:+ (MALLOC_PERTURB_=$perturb)} differs from the screen"
    done
    echo "xgrab_check: $shots screenshots${perturb:+ with MALLOC_PERTURB_=$perturb} match the screen"
done
