#!/usr/bin/env bash
# Builds the Debian package as `make package` does, into a directory of its
# own, and has lintian check it against Debian's policy: no error and no
# warning may be reported. Its informational and pedantic notes are shown
# but do not fail the test.
set -u -o pipefail
cpack=$1 build=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (make test installs it)"; exit 1; }
"$cpack" --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1 \
    || { cat "$tmp/cpack.log"; echo "FAIL: cpack did not succeed"; exit 1; }
debs=("$tmp"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls "$tmp"; echo "FAIL: expected one .deb"; exit 1; }

# As root, lintian says on stderr that it would rather not run so; that
# note is all it prints there when nothing goes wrong.
lintian --fail-on error,warning --display-info --tag-display-limit 0 "${debs[0]}" \
    >"$tmp/report" 2>"$tmp/stderr"
code=$?
grep -v '^running with root privileges is not recommended!$' "$tmp/stderr"
cat "$tmp/report"
# lintian runs the AppStream validator over the package and warns when it
# fails. The project has no homepage, which AppStream 1.0 warns about; that
# warning of lintian's stands only where it is the sole finding and the
# validator, run over the package's files, finds nothing but the homepage.
if [ "$code" -eq 2 ]; then
    findings=$(grep -E '^[EW]: ' "$tmp/report")
    if [ -n "$findings" ] && ! grep -qvE '^W: [^ ]+: appstream-metadata-validation-failed( |$)' <<<"$findings"; then
        dpkg-deb -x "${debs[0]}" "$tmp/tree"
        if note=$("$(dirname "$0")/validate_metainfo.sh" tree "$tmp/tree/usr"); then
            echo "$note"
            echo "lintian: no error and no warning in $(basename "${debs[0]}") but appstream-metadata-validation-failed," \
                "which is the missing homepage noted above"
            exit 0
        else
            echo "$note"
        fi
    fi
fi
case $code in
    0) echo "lintian: no error and no warning in $(basename "${debs[0]}")" ;;
    2) echo "FAIL: lintian reports errors or warnings (E: and W: above)"; exit 1 ;;
    *) echo "FAIL: lintian could not check the package (exit code $code)"; exit 1 ;;
esac
