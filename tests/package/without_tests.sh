#!/usr/bin/env bash
# Building only the program needs neither GoogleTest nor Qt's test module: a
# tree configured with BUILD_TESTING=OFF, and with CMake told that neither
# package may be found, configures, and lists the program and its install
# rules but no test.
#
#     without_tests.sh CMAKE SOURCE_DIR
set -u -o pipefail
cmake=$1 source=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bouncing-ball-without-tests.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

if ! "$cmake" -S "$source" -B "$tmp" -DBUILD_TESTING=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON >"$tmp/configure.log" 2>&1; then
    cat "$tmp/configure.log"
    echo "FAIL: the program does not configure without GoogleTest and Qt's test module"
    exit 1
fi
grep -q 'bouncing-ball' "$tmp/app/cmake_install.cmake" ||
    { echo "FAIL: the tree without tests does not install the program"; exit 1; }
[[ ! -e $tmp/tests ]] || { echo "FAIL: the tree without tests still has the tests"; exit 1; }
echo "without_tests: the program configures and installs without the tests' packages"
