#!/usr/bin/env bash
# Runs one Python test from outside on the virtual desktop of ../desktop.sh:
#
#     on_desktop.sh NAME [--bus] [--a11y] [--no-keys] TEST.py ARG...
#
# NAME names the scratch folder and the messages; --bus adds a private D-Bus
# session, --a11y the accessibility bus on it as well; --no-keys, for a test
# that types nothing, leaves the keyboard unsettled (see desktop.sh), and
# the harness then refuses to type. The test runs as a
# child of this shell rather than in its place (desktop_run), so that the
# exit trap of desktop.sh still ends the display and the buses after it, and
# ends the test first when this shell is ended. The test finds the scratch
# folder in DESKTOP_TMP and the X server's process in DESKTOP_XVFB_PID.
set -u -o pipefail
name=${1:?usage: on_desktop.sh NAME [--bus] [--a11y] [--no-keys] TEST.py ARG...}
shift
bus=no a11y=no
while [[ ${1:-} == --* ]]; do
    case $1 in
    --bus) bus=yes ;;
    --a11y) bus=yes a11y=yes ;;
    --no-keys) export DESKTOP_KEYS=unsettled ;;
    *) echo "on_desktop.sh: unknown option $1" >&2 && exit 2 ;;
    esac
    shift
done
source "$(dirname "$0")/../desktop.sh" "$name"

desktop_start_display
[[ $bus == no ]] || desktop_start_bus
[[ $a11y == no ]] || desktop_start_a11y_bus
export DESKTOP_TMP DESKTOP_XVFB_PID

desktop_run /usr/bin/python3 "$@"
