#!/usr/bin/env bash
# Builds the Debian package into a directory of its own and reads it back
# with dpkg-deb: the control fields, the dependencies that no library link
# shows next to those dpkg-shlibdeps found, and the files below /usr.
set -u
cpack=$1 build=$2 version=$3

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
[ "$(field Section)" = games ] || bad "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || bad "no Maintainer"

depends=$(field Depends)
# The names alone, one a line, and for libqt6widgets6 the version bound too.
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ *(.*//')
for needed in qt6-qpa-plugins qt6-wayland fonts-ipafont-gothic libqt6widgets6 libc6; do
    grep -qx "$needed" <<<"$names" || bad "Depends lacks $needed: $depends"
done
grep -Eq '(^|, )libqt6widgets6 \(>= [0-9]' <<<"$depends" \
    || bad "libqt6widgets6 has no version bound, so dpkg-shlibdeps did not produce it: $depends"

contents=$(dpkg-deb -c "$deb" | awk '{ print $1, $NF }')
for file in ./usr/bin/bouncing-ball \
            ./usr/share/applications/bouncing-ball.desktop \
            ./usr/share/icons/hicolor/32x32/apps/bouncing-ball.png \
            ./usr/share/icons/hicolor/scalable/apps/bouncing-ball.svg; do
    grep -q " $file\$" <<<"$contents" || bad "the package lacks $file"
done
grep -q '^-rwxr-xr-x ./usr/bin/bouncing-ball$' <<<"$contents" \
    || bad "./usr/bin/bouncing-ball is not an executable file: $(grep ' ./usr/bin/' <<<"$contents")"
# Anything else would be a test binary or a path of the build machine.
strays=$(awk '{ print $2 }' <<<"$contents" | grep -Ev '^\./(usr/(bin|share)(/.*)?|usr/)?$')
[ -z "$strays" ] || bad "files outside /usr/bin and /usr/share: $strays"

[ $fail -eq 0 ] && echo "$(basename "$deb"): Depends: $depends"
exit $fail
