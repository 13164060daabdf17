#!/usr/bin/env bash
# The real desktop portal's first answer on a fresh login, which the
# question starts, on a machine loaded three times over its cores:
# bench/portal_start.sh. It starts the tests' virtual X display, on which the
# portal's GTK backend opens, and hands over to portal_start.py.
# BENCH_PORTAL_STARTS (default 20) sets the number of loaded starts.
set -u -o pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in dbus-daemon yes python3; do
    command -v "$tool" >/dev/null || {
        echo "portal-start: '$tool' is not installed; run 'make bench-startup' once" >&2
        exit 1
    }
done
[[ -x /usr/libexec/xdg-desktop-portal && -x /usr/libexec/xdg-desktop-portal-gtk ]] || {
    echo "portal-start: the desktop portal is not installed; run 'make bench-startup' once" >&2
    exit 1
}

source "$here/../tests/desktop.sh" portal-start
desktop_start_display

desktop_run /usr/bin/python3 "$here/portal_start.py" "$DESKTOP_TMP"
