#!/usr/bin/env bash
# Installs the build into an empty prefix and checks what a desktop relies on
# to list, start and recognise the program: a valid desktop entry whose
# command and icon are really installed, icons of the sizes their folders
# claim that show the window's own picture, and a StartupWMClass equal to the
# class the running window reports, so a task bar matches the two.
set -u
cmake=$1 build=$2 xpm=$3

tmp=$(mktemp -d)
program='' xvfb=''
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait
    rm -rf "$tmp"
}
trap cleanup EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 \
    || { cat "$tmp/install.log"; echo "FAIL: cmake --install did not succeed"; exit 1; }

entry=$prefix/share/applications/bouncing-ball.desktop
[ -f "$entry" ] || { echo "FAIL: no desktop entry at share/applications/bouncing-ball.desktop"; exit 1; }
# Hints and warnings count too: they are the first thing a distribution's
# checks report.
report=$(desktop-file-validate "$entry" 2>&1)
[ $? -eq 0 ] && [ -z "$report" ] || bad "desktop-file-validate: $report"

# The value of a key in the main group of the entry.
key() { sed -n "/^\[Desktop Entry\]/,/^\[/s/^$1=//p" "$entry"; }

exec_command=$(key Exec)
exec_command=${exec_command%% *}
[ -x "$prefix/bin/$exec_command" ] || bad "Exec runs '$exec_command', which is not an installed program in bin/"
[ "$(key Terminal)" = false ] || bad "Terminal is '$(key Terminal)', expected false"
for hiding in NoDisplay Hidden; do
    [ "$(key $hiding)" = true ] && bad "$hiding=true keeps the entry out of menus"
done

icon=$(key Icon)
theme=$prefix/share/icons/hicolor
[ -f "$theme/32x32/apps/$icon.png" ] || bad "no 32x32 PNG for Icon=$icon"
[ -f "$theme/scalable/apps/$icon.svg" ] || bad "no scalable SVG for Icon=$icon"
for png in "$theme"/*/apps/*.png; do
    folder=${png#"$theme"/}
    folder=${folder%%/*}
    size=$(identify -format '%wx%h' "$png") || { bad "$png is not an image"; continue; }
    [ "$size" = "$folder" ] || bad "$folder/apps/$(basename "$png") is $size"
done

# The 32x32 icon is the window icon, pixel for pixel; the vector drawing,
# rendered at that size, differs only where its curves are smoothed.
if [ -f "$theme/32x32/apps/$icon.png" ]; then
    differing=$(compare -metric AE "$xpm" "$theme/32x32/apps/$icon.png" null: 2>&1)
    [ "$differing" = 0 ] || bad "the 32x32 PNG differs from $xpm in $differing pixels"
fi
if [ -f "$theme/scalable/apps/$icon.svg" ]; then
    if rsvg-convert -w 32 -h 32 "$theme/scalable/apps/$icon.svg" -o "$tmp/svg32.png"; then
        rmse=$(compare -metric RMSE "$xpm" "$tmp/svg32.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
        awk -v e="$rmse" 'BEGIN { exit !(e < 0.1) }' \
            || bad "the SVG at 32x32 is far from $xpm: normalised RMSE $rmse, expected below 0.1"
    else
        bad "rsvg-convert cannot render the SVG"
    fi
fi

# The installed program on a virtual X display of its own, which picks a
# free display number itself so that parallel tests do not collide.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log"; echo "FAIL: Xvfb reported no display"; exit 1; }
export DISPLAY=:$(tr -d '\n' <"$tmp/display")
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
"$prefix/bin/bouncing-ball" 2>"$tmp/program.log" </dev/null &
program=$!
window=$(timeout 20 xdotool search --sync --name '^Form1$' 2>/dev/null | head -n 1)
if [ -z "$window" ]; then
    cat "$tmp/program.log"
    bad "the installed program showed no window titled Form1 within 20 s"
else
    # WM_CLASS(STRING) = "instance", "class"
    class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
    [ -n "$class" ] && [ "$(key StartupWMClass)" = "$class" ] \
        || bad "StartupWMClass is '$(key StartupWMClass)', but the window's class is '$class'"
    # A task bar that names windows by their entry shows this name.
    [ "$(key Name)" = "$class" ] || bad "Name is '$(key Name)', not the application title '$class'"
fi

[ $fail -eq 0 ] && echo "installed layout, desktop entry and icons are as a desktop expects; window class '$class'"
exit $fail
