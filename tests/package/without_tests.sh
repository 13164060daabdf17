#!/usr/bin/env bash
# Building only the program needs neither GoogleTest nor Qt's test module: a
# tree configured with BUILD_TESTING=OFF, and with CMake told that neither
# package may be found, configures, and has the program with its install
# rule but no test.
#
#     without_tests.sh CMAKE SOURCE_DIR
#
# What the tree holds is read from CMake's file API, CMake's own account of
# its targets and their install rules, not from the text of the generated
# scripts, which also hold the paths of the source and the build folders
# and so would name the program wherever the clone's folder is named so.
set -u -o pipefail
cmake=$1 source=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/without-tests.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/.cmake/api/v1/query" && touch "$tmp/.cmake/api/v1/query/codemodel-v2"
if ! "$cmake" -S "$source" -B "$tmp" -DBUILD_TESTING=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON >"$tmp/configure.log" 2>&1; then
    cat "$tmp/configure.log"
    echo "FAIL: the program does not configure without GoogleTest and Qt's test module"
    exit 1
fi
/usr/bin/python3 - "$tmp/.cmake/api/v1/reply" <<'PYTHON' || exit 1
import glob, json, os, sys

reply = sys.argv[1]
indexes = sorted(glob.glob(os.path.join(reply, "index-*.json")))
if not indexes:
    sys.exit("FAIL: CMake wrote no reply to the file API's query in %s" % reply)
with open(indexes[-1]) as f:
    index = json.load(f)
codemodel = next((o for o in index["objects"] if o["kind"] == "codemodel"), None)
if codemodel is None:
    sys.exit("FAIL: CMake's reply holds no code model")
with open(os.path.join(reply, codemodel["jsonFile"])) as f:
    model = json.load(f)
targets = {}
for configuration in model["configurations"]:
    for ref in configuration["targets"]:
        with open(os.path.join(reply, ref["jsonFile"])) as f:
            target = json.load(f)
        targets[target["name"]] = target
program = targets.get("bouncing-ball")
if program is None or program["type"] != "EXECUTABLE":
    sys.exit("FAIL: the tree without tests has no program to build; its targets: %s" % " ".join(sorted(targets)))
destinations = [d["path"] for d in program.get("install", {}).get("destinations", [])]
if destinations != ["bin"]:
    sys.exit("FAIL: the tree without tests installs the program to %s, not to bin" % (destinations or "nowhere"))
tests = sorted(name for name, t in targets.items()
               if t["paths"]["source"].split("/")[0] == "tests")
if tests:
    sys.exit("FAIL: the tree without tests still builds tests: %s" % " ".join(tests))
PYTHON
[[ ! -e $tmp/tests && ! -e $tmp/CTestTestfile.cmake ]] || { echo "FAIL: the tree without tests still has the tests"; exit 1; }
echo "without_tests: the program configures and installs without the tests' packages"
