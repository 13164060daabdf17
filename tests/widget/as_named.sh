#!/usr/bin/env bash
# as_named.sh NAME PROGRAM [ARGUMENT...]: runs a copy of PROGRAM named NAME,
# for what a program takes from its own file's name. A copy, not a link: the
# name is read from /proc/self/exe, which a link does not change.
set -u -o pipefail
name=${1:?usage: as_named.sh NAME PROGRAM [ARGUMENT...]}
program=${2:?usage: as_named.sh NAME PROGRAM [ARGUMENT...]}
shift 2
folder=$(mktemp -d "${TMPDIR:-/tmp}/bouncing-ball-named.XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/$name" || exit 1
"$folder/$name" "$@"
