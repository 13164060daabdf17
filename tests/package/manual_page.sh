#!/usr/bin/env bash
# Installs the build into an empty prefix and reads the manual page as man
# does: found by name, compressed, rendered without a single warning from
# man or groff; and what it says about the command line holds for the
# installed program: no argument changes anything, and without a display
# it exits with code 1 after the very line the page quotes.
set -u -o pipefail
source "$(dirname "$0")/installed.sh" "$1" "$2"

export LC_ALL=C.UTF-8 MANWIDTH=80
page=$prefix/share/man/man1/bouncing-ball.1.gz
found=$(MANPATH=$prefix/share/man man -w bouncing-ball 2>&1)
[ "$found" = "$page" ] || bad "man -w bouncing-ball finds '$found', expected $page"
[ -f "$page" ] || { echo "FAIL: no manual page at share/man/man1/bouncing-ball.1.gz"; exit 1; }
gzip -t "$page" || bad "$page is not a whole gzip file"

man --warnings -l "$page" >"$tmp/page.txt" 2>"$tmp/warnings"
code=$?
[ $code -eq 0 ] && [ ! -s "$tmp/warnings" ] || bad "man --warnings (exit code $code): $(cat "$tmp/warnings")"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS'; do
    grep -qx "$heading" "$tmp/page.txt" || bad "the page has no $heading section"
done

# The toolkit's own options are the ones a program could pick up without
# meaning to; were -platform honoured, the program would run on the
# offscreen platform until the time-out ended it.
cases=('' '--help' '--version' '-platform offscreen' '-style fusion')
for arguments in "${cases[@]}"; do
    # shellcheck disable=SC2086 # the arguments are split on purpose
    timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        "$prefix/bin/bouncing-ball" $arguments 2>"$tmp/stderr" </dev/null >/dev/null
    code=$?
    lines=$(grep -c . "$tmp/stderr")
    [ "$code" -eq 1 ] && [ "$lines" -eq 1 ] \
        || { bad "with arguments '$arguments' and no display: exit code $code, $lines lines on stderr"; continue; }
    line=$(cat "$tmp/stderr")
    grep -qF "$line" "$tmp/page.txt" || bad "with arguments '$arguments' the program says '$line', which the page does not quote"
done

[ $fail -eq 0 ] && echo "manual page found by man, rendered without warnings; ${#cases[@]} command lines as it says"
exit $fail
