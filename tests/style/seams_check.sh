#!/usr/bin/env bash
# seams.sh fails on every way a seam can be crossed, and on a tree it cannot
# check: each case is a small tree of its own, clean but for the one line
# or link the case adds, and seams.sh is run on it.
#
#     seams_check.sh
set -u -o pipefail
seams=$(dirname "$0")/seams.sh
tmp=$(mktemp -d "${TMPDIR:-/tmp}/seams-check.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

# A tree as the project's is laid out, with nothing crossed.
clean_tree() {
    local tree=$1
    mkdir -p "$tree/ui" "$tree/app" "$tree/forms/detail" "$tree/desktop"
    printf '#pragma once\n#include "forms/PassKey.h"\n#include <memory>\n' >"$tree/forms/TForm.h"
    printf '#pragma once\n' >"$tree/forms/PassKey.h"
    printf '#pragma once\nclass QWidget;\n' >"$tree/forms/detail/ToolkitWidget.h"
    printf '#pragma once\nclass QWidget;\n' >"$tree/desktop/Desktop.h"
    printf '#pragma once\n#include "forms/TForm.h"\n' >"$tree/ui/Unit1.h"
    printf '#include "ui/Unit1.h"\n// Not "forms/detail/ToolkitWidget.h": that is the layer'"'"'s.\n' >"$tree/ui/Unit1.cpp"
    printf '#include "ui/Unit1.h"\n#include <string>\nint main() {}\n' >"$tree/app/main.cpp"
}

# name | file the line goes to | the line ("link:TARGET" makes the file a
# link to TARGET) | whether seams.sh must pass
cases=(
    "the clean tree|||pass"
    "a quoted include from the root|ui/Unit1.cpp|#include \"forms/detail/ToolkitWidget.h\"|fail"
    "a path relative to ui/|ui/Unit1.cpp|#include \"../forms/detail/ToolkitWidget.h\"|fail"
    "angle brackets|app/main.cpp|#include <forms/detail/ToolkitWidget.h>|fail"
    "a detour through another folder|ui/Unit1.h|#include \"ui/../forms/detail/ToolkitWidget.h\"|fail"
    "a doubled slash|ui/Unit1.cpp|#include \"forms//detail/ToolkitWidget.h\"|fail"
    "spaces around the hash|ui/Unit1.cpp|  #  include \"forms/detail/ToolkitWidget.h\"|fail"
    "a header of another kind|ui/Extra.hpp|#include \"forms/detail/ToolkitWidget.h\"|fail"
    "a macro the check cannot follow|app/main.cpp|#include SEAM|fail"
    "a link in ui/ to a seam|ui/Seam.h|link:../forms/detail/ToolkitWidget.h|fail"
    "the desktop library from ui/|ui/Unit1.cpp|#include \"desktop/Desktop.h\"|fail"
    "the desktop library by a relative path|app/main.cpp|#include \"../desktop/Desktop.h\"|fail"
    "a link in app/ to the desktop library|app/Desktop.h|link:../desktop/Desktop.h|fail"
    "a public header including the desktop library|forms/TForm.h|#include \"desktop/Desktop.h\"|fail"
    "a public header naming the toolkit|forms/TForm.h|#include <QWidget>|fail"
    "a public header including a seam|forms/TForm.h|#include \"forms/detail/ToolkitWidget.h\"|fail"
    "a seam's include in a comment|ui/Unit1.cpp|// #include \"forms/detail/ToolkitWidget.h\"|pass"
)
failures=0
n=0
for row in "${cases[@]}"; do
    IFS='|' read -r name file line expect <<<"$row"
    n=$((n + 1))
    tree=$tmp/tree$n
    clean_tree "$tree"
    if [[ $line == link:* ]]; then
        ln -s "${line#link:}" "$tree/$file"
    elif [[ -n $file ]]; then
        printf '%s\n' "$line" >>"$tree/$file"
    fi
    output=$("$seams" "$tree" 2>&1)
    code=$?
    if [[ $expect == pass && $code != 0 ]] || [[ $expect == fail && $code == 0 ]]; then
        echo "FAIL: $name: seams.sh exited with $code, where it must $expect:"
        printf '  | %s\n' "$output"
        failures=$((failures + 1))
    else
        echo "$name: exit code $code, as it must"
    fi
done

# Trees it cannot check.
clean_tree "$tmp/no-app" && rm -r "$tmp/no-app/app"
mkdir -p "$tmp/empty"
clean_tree "$tmp/no-sources" && rm "$tmp/no-sources/ui/"* "$tmp/no-sources/app/"*
for tree in "$tmp/not-there" "$tmp/no-app" "$tmp/no-sources" "$tmp/empty"; do
    if output=$("$seams" "$tree" 2>&1); then
        echo "FAIL: seams.sh passed on ${tree#"$tmp"/}, which it cannot check: $output"
        failures=$((failures + 1))
    else
        echo "${tree#"$tmp"/}: refused: $output"
    fi
done
((failures == 0)) || exit 1
echo "seams_check: seams.sh fails on every crossing and on every tree it cannot check"
