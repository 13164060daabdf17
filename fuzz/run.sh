#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs them.
#
#   fuzz/run.sh build                 configure build-fuzz/ if need be, build both targets
#   fuzz/run.sh run NAME SECONDS      run fuzz_NAME for SECONDS over a fresh copy of fuzz/corpus/NAME
#   fuzz/run.sh all SECONDS           build, then run every target for SECONDS, all at once
#
# A run starts from a copy of the seeds in build-fuzz/corpus/NAME, so the
# inputs the fuzzer finds go there and never into the repository; the copy is
# made afresh each time, so every run starts from the same seeds. A crashing
# input is kept in build-fuzz/artifacts/NAME/ and the script fails.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
build=${BUILD_FUZZ_DIR:-$source_dir/build-fuzz}
cmake=${CMAKE:-cmake}
targets=(stepball form_ticks)

# Per target: the longest input worth trying. The step reads 38 bytes; the
# form's operations get long enough for many bounces well within 1 KiB.
declare -A max_len=([stepball]=64 [form_ticks]=1024)

build_targets() {
    if [ ! -f "$build/CMakeCache.txt" ]; then
        mkdir -p "$build/logs"
        (cd "$source_dir" && "$cmake" --preset fuzz -B "$build") >"$build/logs/configure.log" 2>&1 ||
            { cat "$build/logs/configure.log"; rm -f "$build/CMakeCache.txt"; echo "FAIL: configuring $build"; exit 1; }
    fi
    "$cmake" --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/#/fuzz_}"
}

run_target() {
    local name=$1 seconds=$2
    local program=$build/fuzz_$name corpus=$build/corpus/$name artifacts=$build/artifacts/$name/
    local log=$build/logs/$name.log
    [ -x "$program" ] || { echo "FAIL: $program is not built; run '$0 build' first"; exit 1; }
    rm -rf "$corpus" "$artifacts"
    mkdir -p "$(dirname "$corpus")" "$artifacts" "$(dirname "$log")"
    cp -r "$here/corpus/$name" "$corpus"

    # The symbolizer of the LLVM whose clang built the targets, which lives
    # beside it; the one on PATH otherwise. Without one, a report still
    # names the addresses, only not the lines.
    local compiler symbolizer
    compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
    compiler=$(command -v "${compiler:-clang++}" || true)
    symbolizer=${compiler:+$(dirname "$(readlink -f "$compiler")")/llvm-symbolizer}
    [ -x "$symbolizer" ] || symbolizer=$(command -v llvm-symbolizer || true)
    if [ -n "$symbolizer" ]; then
        export ASAN_SYMBOLIZER_PATH=$symbolizer
    else
        echo "note: no llvm-symbolizer found; a crash report will show addresses only"
    fi
    export UBSAN_OPTIONS=print_stacktrace=1
    # Only what the toolkit's libraries leave behind; see the file.
    export LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0
    local code=0
    "$program" "$corpus" -max_total_time="$seconds" -max_len="${max_len[$name]}" -timeout=10 \
        -artifact_prefix="$artifacts" -print_final_stats=1 \
        >"$log" 2>&1 || code=$?
    local done_line
    done_line=$(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 || true)
    if [ "$code" -ne 0 ] || [ -z "$done_line" ]; then
        tail -n 60 "$log"
        echo "FAIL: fuzz_$name exited with code $code (log: $log); the failing input, if any, is in $artifacts:"
        ls -l "$artifacts"
        echo "rerun one with: LSAN_OPTIONS=$LSAN_OPTIONS $program INPUT"
        exit 1
    fi
    local runs took seeds found
    runs=$(sed -E 's/^Done ([0-9]+) runs in ([0-9]+) .*/\1/' <<<"$done_line")
    took=$(sed -E 's/^Done ([0-9]+) runs in ([0-9]+) .*/\2/' <<<"$done_line")
    seeds=$(find "$here/corpus/$name" -type f | wc -l)
    found=$(find "$corpus" -type f | wc -l)
    echo "fuzz_$name: $runs executions in $took s, no failure (corpus: $seeds seeds, $found inputs after the run)"
}

# Every target at the same time: each fuzzer keeps one core busy, so on a
# machine with a core for each, all of them cost the wall-clock time of one
# and each still gets a core's worth of executions.
run_all_at_once() {
    local seconds=$1 name failed=0
    declare -A pids
    mkdir -p "$build/logs"
    for name in "${targets[@]}"; do
        run_target "$name" "$seconds" >"$build/logs/$name.summary" 2>&1 &
        pids[$name]=$!
    done
    for name in "${targets[@]}"; do
        wait "${pids[$name]}" || failed=1
        cat "$build/logs/$name.summary"
    done
    return $failed
}

case ${1:-} in
build) build_targets ;;
run) run_target "${2:?target name}" "${3:?seconds}" ;;
all)
    build_targets
    run_all_at_once "${2:?seconds}"
    ;;
*)
    echo "usage: $0 build | run NAME SECONDS | all SECONDS" >&2
    exit 2
    ;;
esac
