#!/usr/bin/env bash
# Runs `appstreamcli validate --no-net --pedantic` with the given arguments
# (`validate-tree` when the first is "tree") and judges its report.
#
# The project has no homepage, and none is made up for the validator: the
# one finding it accepts is url-homepage-missing, which AppStream 1.0
# (Debian 13) counts as a warning and 0.16 (Debian 12) does not know. It
# then prints a line naming that warning and why it stands. Any other
# warning or error, or a report it cannot read, fails (exit code 1).
set -u -o pipefail
command=validate
if [ "${1:-}" = tree ]; then
    command=validate-tree
    shift
fi
report=$(appstreamcli "$command" --no-net --pedantic "$@" 2>&1)
code=$?
((code == 0)) && exit 0

# Its findings, one a line as "W: COMPONENT:LINE: TAG [DETAIL]", indented
# under the file's name in the report of a tree.
findings=$(grep -E '^[[:space:]]*[EW]: ' <<<"$report")
others=$(grep -vE '^[[:space:]]*W: [^ ]+: url-homepage-missing( |$)' <<<"$findings")
if [ -n "$findings" ] && [ -z "$others" ]; then
    echo "note: appstreamcli $command warns url-homepage-missing and nothing else: the project has" \
        "no homepage and names none; every other warning or error would fail"
    exit 0
fi
echo "appstreamcli $command (exit code $code): $report"
exit 1
