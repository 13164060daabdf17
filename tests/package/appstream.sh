#!/usr/bin/env bash
# Installs the build into an empty prefix and reads the AppStream metadata
# as a software centre does: one metainfo file, named after its component
# ID, valid to appstreamcli, tied to the installed desktop entry as what
# launches the program, listed in the entry's own categories, and with the
# project's version as its newest release, dated as in the changelog.
set -u -o pipefail
version=$3
source "$(dirname "$0")/installed.sh" "$1" "$2"

files=("$prefix"/share/metainfo/*)
[ ${#files[@]} -eq 1 ] && [ -f "${files[0]}" ] \
    || { ls "$prefix/share/metainfo"; echo "FAIL: expected one file in share/metainfo"; exit 1; }
metainfo=${files[0]}

# Hints of the pedantic kind count as well: a software centre's build
# reports them first. The one warning that stands is the missing homepage;
# see validate_metainfo.sh.
report=$("$(dirname "$0")/validate_metainfo.sh" "$metainfo") || bad "$report"
[ -z "$report" ] || echo "$report"
# The tree as a whole: the launchable desktop entry must be installed too.
report=$("$(dirname "$0")/validate_metainfo.sh" tree "$prefix") || bad "$report"
[ -z "$report" ] || echo "$report"

# The fields compared below, one a line as NAME=VALUE.
/usr/bin/python3 "$(dirname "$0")/metainfo_fields.py" "$metainfo" >"$tmp/fields" ||
    { echo "FAIL: $metainfo is not readable XML"; exit 1; }
field() { sed -n "s/^$1=//p" "$tmp/fields"; }

id=$(field id)
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] \
    || bad "the file is share/metainfo/$(basename "$metainfo"), but its component ID is '$id'"

launchable=$(field launchable)
entry=$prefix/share/applications/$launchable
if [ -z "$launchable" ]; then
    bad "no launchable of type desktop-id"
elif [ ! -f "$entry" ]; then
    bad "the launchable $launchable is not an installed desktop entry"
else
    categories=$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Categories=//p' "$entry" | tr ';' '\n' | grep . | sort | paste -sd';')
    [ "$(field categories)" = "$categories" ] \
        || bad "the categories are '$(field categories)', the desktop entry's '$categories'"
fi

# Who makes it, in the form AppStream 1.0 reads: a <developer> with an ID
# and a name. Debian 12's validator does not know the tag and only notes it,
# so the form is checked here; the older <developer_name> is deprecated.
[ -n "$(field developer_id)" ] && [ -n "$(field developer_name)" ] \
    || bad "no <developer id=...> with a <name>: a software centre shows no developer"

[ "$(field release)" = "$version" ] || bad "the newest release is '$(field release)', the project's version $version"
changelog=$prefix/share/doc/bouncing-ball/changelog.gz
if [ -f "$changelog" ]; then
    zcat "$changelog" >"$tmp/changelog"
    dated=$(dpkg-parsechangelog -l "$tmp/changelog" -S Date)
    dated=$(date -u -d "$dated" +%F)
    [ "$(field release_date)" = "$dated" ] \
        || bad "release $version is dated '$(field release_date)' here and $dated in the changelog"
else
    bad "no changelog at share/doc/bouncing-ball/changelog.gz"
fi

[ $fail -eq 0 ] && echo "$(basename "$metainfo"): valid, launched by $launchable, categories $(field categories)"
exit $fail
