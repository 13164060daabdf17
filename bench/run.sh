#!/usr/bin/env bash
# Runs every benchmark and prints one table: bench/run.sh [BUILD_DIR], the
# bench preset's build-bench/ unless told (`make bench` builds the programs
# there first and then calls this).
#
# It starts the tests' virtual desktop (tests/desktop.sh: Xvfb on a free
# display number, reachable only with its own cookie, and openbox with the
# tests' settings), then hands over to driver.py, which runs the programs on
# it and on the toolkit's offscreen platform. Everything started here is
# ended on exit.
# BENCH_REPS (default 3) sets how many times each measurement is repeated.
set -u -o pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd) || exit 1
for program in bouncing-ball bench_probe bench_baseline bench_baseline_probe bench_stepball bench_wakefloor; do
    [[ -x $build/$program ]] || { echo "bench: $build/$program is missing; run 'make bench'" >&2; exit 1; }
done
for tool in xdotool strace valgrind python3; do
    command -v "$tool" >/dev/null || { echo "bench: '$tool' is not installed; run 'make bench'" >&2; exit 1; }
done

source "$here/../tests/desktop.sh" bench
tmp=$DESKTOP_TMP
# A screen large enough for six windows side by side, for the memory run.
desktop_start_display 1280x1024x24

/usr/bin/python3 "$here/driver.py" "$build" "$tmp"
(( $? == 0 )) && /usr/bin/python3 "$here/plot.py" "$build/bench-results.json"  # then the picture, beside the raw results
