#!/usr/bin/env bash
# The start-up benchmark on Wayland compositors and a real session bus:
# bench/startup.sh [BUILD_DIR], the bench preset's build-bench/ unless told
# (`make bench-startup` builds the programs there first and then calls this).
#
# It starts the tests' virtual X display (tests/desktop.sh), which stands for
# the X server that a Wayland session keeps at hand, and hands over to
# startup.py, which starts the compositors, the buses and the programs, and
# the busy loops that load the machine. A signal ends startup.py first, which
# ends all it started, then the display. BENCH_STARTUP_STARTS (default 50)
# and BENCH_STARTUP_PAIRS (default 10) set the number of starts.
set -u -o pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd) || exit 1
missing() {
    echo "bench-startup: $1; run 'make bench-startup'" >&2
    exit 1
}
for program in bench_start_probe bench_baseline_start_probe; do
    [[ -x $build/$program ]] || missing "$build/$program is missing"
done
for tool in sway kwin_wayland dbus-daemon dbus-monitor dbus-send yes python3; do
    command -v "$tool" >/dev/null || missing "'$tool' is not installed"
done
[[ -x /usr/libexec/xdg-desktop-portal && -x /usr/libexec/xdg-desktop-portal-gtk ]] ||
    missing "the desktop portal is not installed"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || missing "the accessibility bus is not installed"

source "$here/../tests/desktop.sh" bench-startup
desktop_start_display

desktop_run /usr/bin/python3 "$here/startup.py" "$build" "$DESKTOP_TMP"
