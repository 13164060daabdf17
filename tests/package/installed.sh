# Shared by the package checks that read an installed tree: sourced with the
# cmake program and the build folder as $1 and $2, it installs the build into
# an empty prefix, $prefix, in a scratch folder, $tmp, that goes on exit, and
# gives `bad`, which reports a failure and marks the check failed ($fail).
cmake=$1 build=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 \
    || { cat "$tmp/install.log"; echo "FAIL: cmake --install did not succeed"; exit 1; }
