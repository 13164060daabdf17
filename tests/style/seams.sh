#!/usr/bin/env bash
# The program's own code sees the component layer only through its public
# headers: nothing in ui/ or app/ includes forms/detail/, the layer's seams.
#
#     seams.sh SOURCE_DIR
set -u -o pipefail
source=${1:?usage: seams.sh SOURCE_DIR}
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]forms/detail/' \
    "$source/ui" "$source/app" 2>/dev/null)
if [[ -n $found ]]; then
    echo "FAIL: the program's code includes the layer's seams:"
    echo "${found//$source\//}"
    exit 1
fi
echo "seams: ui/ and app/ include no header of forms/detail/"
