#!/usr/bin/env bash
# Runs a command as on a desktop with a screen reader about: on a virtual X
# display of its own with a window manager, inside a private D-Bus session
# with the accessibility bus, and with the toolkit's accessibility switched on.
set -u -o pipefail
source "$(dirname "$0")/../desktop.sh" a11y

desktop_start_display
desktop_start_bus
desktop_start_a11y_bus
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
desktop_run "$@"
code=$?
[ $code -eq 0 ] || { echo "--- openbox said:"; cat "$DESKTOP_TMP/openbox.log"; }
exit $code
