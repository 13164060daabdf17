#!/usr/bin/env bash
# The program's own code sees the component layer only through its public
# headers: nothing in ui/ or app/ includes a header of forms/detail/, the
# layer's seams, or of desktop/, the desktop library below the layer, by
# whatever path reaches there. The public headers themselves name no toolkit
# header and nothing of forms/detail/ or desktop/ either.
#
#     seams.sh SOURCE_DIR
#
# A tree that is not there, or that holds nothing to check, is a failure:
# a check that looks at nothing passes whatever happens.
set -u -o pipefail
fail() {
    echo "FAIL: $*"
    exit 1
}
[[ $# == 1 ]] || fail "usage: seams.sh SOURCE_DIR"
root=$(realpath -e -- "$1" 2>/dev/null) || fail "there is no source tree at $1"
for folder in ui app forms forms/detail desktop; do
    [[ -d $root/$folder ]] || fail "the source tree $root has no $folder/"
done
detail=$root/forms/detail
desktop=$root/desktop
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]*)[">]'
crossings=()

# The files a folder holds that C++ includes can be in.
sources() {
    find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.cxx' \
        -o -name '*.inl' -o -name '*.ipp' \) -print0
}

# targets FILE KIND NAME: every path the compiler may take the include to,
# normalised and with links followed: beside FILE for a quoted include,
# then from the tree's root, the one include folder of the project.
targets() {
    local file=$1 kind=$2 name=$3
    [[ $kind == '"' ]] && realpath -m -- "$(dirname "$file")/$name"
    realpath -m -- "$root/$name"
}

# check FILE RULE: RULE is "program" for ui/ and app/, "public" for the
# layer's public headers.
check() {
    local file=$1 rule=$2 number text kind name target shown=${1#"$root"/}
    while IFS=: read -r number text; do
        if [[ ! $text =~ $include ]]; then
            crossings+=("$shown:$number: an include the check cannot follow: $text")
            continue
        fi
        kind=${BASH_REMATCH[1]} name=${BASH_REMATCH[2]}
        if [[ $rule == public && $kind == '<' && $name =~ ^(Q|qt|qglobal) ]]; then
            crossings+=("$shown:$number: a public header names the toolkit's $name")
            continue
        fi
        while IFS= read -r target; do
            [[ $target == "$detail"/* || $target == "$desktop"/* ]] || continue
            crossings+=("$shown:$number: includes the layer's seam ${target#"$root"/}")
            break
        done < <(targets "$file" "$kind" "$name")
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file")
}

# A link in ui/ or app/ to a seam puts the seam there under another name.
while IFS= read -r -d '' file; do
    target=$(realpath -m -- "$file")
    [[ $target == "$detail"/* || $target == "$desktop"/* ]] && crossings+=("${file#"$root"/}: a link to $target")
done < <(find "$root/ui" "$root/app" -type l -print0)
program=0
while IFS= read -r -d '' file; do
    check "$file" program
    program=$((program + 1))
done < <(sources "$root/ui" "$root/app")
public=0
while IFS= read -r -d '' file; do
    check "$file" public
    public=$((public + 1))
done < <(find "$root/forms" -maxdepth 1 -type f -name '*.h' -print0)
((program > 0)) || fail "ui/ and app/ of $root hold no C++ file"
((public > 0)) || fail "forms/ of $root holds no public header"

if ((${#crossings[@]} > 0)); then
    echo "FAIL: the program's code reaches past the layer's public headers:"
    printf '  %s\n' "${crossings[@]}"
    exit 1
fi
echo "seams: the $program files of ui/ and app/ include no header of forms/detail/ or desktop/, and the" \
    "$public public headers nothing of them and nothing of the toolkit"
