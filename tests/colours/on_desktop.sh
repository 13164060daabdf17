#!/usr/bin/env bash
# Runs a colour scheme test on a virtual X display of its own, with a private
# D-Bus session that the test puts its stand-in portal on.
set -u -o pipefail
source "$(dirname "$0")/../desktop.sh" colours

desktop_start_display
desktop_start_bus
export QT_QPA_PLATFORM=xcb
/usr/bin/python3 "$@"
