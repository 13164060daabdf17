#!/usr/bin/env bash
# Builds the Debian package into a directory of its own and reads it back
# with dpkg-deb: the control fields, the dependencies that no library link
# shows next to those dpkg-shlibdeps found, the files below /usr, and the
# documents Debian asks for, which must agree with the project's own: the
# changelog's newest entry with its version, the copyright's licence with
# its LICENSE.
set -u
cpack=$1 build=$2 version=$3 license=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

"$cpack" --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1 \
    || { cat "$tmp/cpack.log"; echo "FAIL: cpack did not succeed"; exit 1; }
debs=("$tmp"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls "$tmp"; echo "FAIL: expected one .deb"; exit 1; }
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = bouncing-ball ] || bad "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || bad "Version is '$(field Version)', the project's is $version"
[ "$(field Section)" = x11 ] || bad "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || bad "no Maintainer"

depends=$(field Depends)
# The names alone, one a line, and for libqt6widgets6 the version bound too.
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ *(.*//')
for needed in qt6-qpa-plugins qt6-wayland qt6-translations-l10n fonts-ipafont-gothic libqt6widgets6 libc6; do
    grep -qx "$needed" <<<"$names" || bad "Depends lacks $needed: $depends"
done
grep -Eq '(^|, )libqt6widgets6 \(>= [0-9]' <<<"$depends" \
    || bad "libqt6widgets6 has no version bound, so dpkg-shlibdeps did not produce it: $depends"

contents=$(dpkg-deb -c "$deb" | awk '{ print $1, $NF }')
for file in ./usr/bin/bouncing-ball \
            ./usr/share/applications/bouncing-ball.desktop \
            ./usr/share/icons/hicolor/32x32/apps/bouncing-ball.png \
            ./usr/share/icons/hicolor/scalable/apps/bouncing-ball.svg \
            ./usr/share/metainfo/org.example.bouncing_ball.metainfo.xml \
            ./usr/share/man/man1/bouncing-ball.1.gz \
            ./usr/share/doc/bouncing-ball/copyright \
            ./usr/share/doc/bouncing-ball/changelog.gz; do
    grep -q " $file\$" <<<"$contents" || bad "the package lacks $file"
done
grep -q '^-rwxr-xr-x ./usr/bin/bouncing-ball$' <<<"$contents" \
    || bad "./usr/bin/bouncing-ball is not an executable file: $(grep ' ./usr/bin/' <<<"$contents")"
# Anything else would be a test binary or a path of the build machine.
strays=$(awk '{ print $2 }' <<<"$contents" | grep -Ev '^\./(usr/(bin|share)(/.*)?|usr/)?$')
[ -z "$strays" ] || bad "files outside /usr/bin and /usr/share: $strays"

dpkg-deb -x "$deb" "$tmp/root"
doc=$tmp/root/usr/share/doc/bouncing-ball
if [ -f "$doc/changelog.gz" ]; then
    zcat "$doc/changelog.gz" >"$tmp/changelog"
    newest=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)
    [ "$newest" = "$version" ] || bad "the changelog's newest entry is $newest, the package is $version"
fi
# The copyright file's holders and licence text are those of LICENSE: its
# copyright line, and what follows it, undone from the one-space indent and
# the "." for an empty line of the License paragraph.
if [ -f "$doc/copyright" ]; then
    holders=$(sed -n 's/^Copyright: //p' "$doc/copyright")
    expected=$(sed -n 's/^Copyright (c) //p' "$license")
    [ "$holders" = "$expected" ] || bad "the copyright file names '$holders', LICENSE '$expected'"
    awk '/^License: / { body = 1; next }
         body && /^ / { line = substr($0, 2); print (line == "." ? "" : line); next }
         { body = 0 }' "$doc/copyright" >"$tmp/licence"
    sed '1,/^Copyright/d' "$license" | sed '/./,$!d' >"$tmp/licence.expected"
    diff -u "$tmp/licence.expected" "$tmp/licence" >"$tmp/licence.diff" \
        || { cat "$tmp/licence.diff"; bad "the copyright file's licence text is not that of LICENSE"; }
fi

[ $fail -eq 0 ] && echo "$(basename "$deb"): Depends: $depends"
exit $fail
