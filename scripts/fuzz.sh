#!/bin/sh
# Builds the libFuzzer harnesses with clang (address and undefined-behaviour sanitizers) and runs
# each target for SECONDS (default 60) from the seeds in fuzz/corpus/<target>/. Fails on any crash,
# leak, time-out or broken property; the input that did it is left in <build>/fuzz-artifacts/.
#
#   scripts/fuzz.sh [SECONDS [JOBS [TARGET...]]]
#
# JOBS (default 1) above 1 runs each target in that many processes (libFuzzer's fork mode), for long
# runs. Each target ends with one line: executions, seconds, executions per second, coverage (the
# "cov:" of one pass over the corpus), corpus size and crashes. New inputs go to a working corpus in
# the build folder; with MERGE=1 those that add coverage are merged into fuzz/corpus/<target>/.
# BUILD_DIR (default build-fuzz-clang) and RESOURCES_DIR (built game resources, default
# build/Resources, used when present) can be set.
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
JOBS="${2:-1}"
if [ "$#" -gt 2 ]; then
    shift 2
    TARGETS="$*"
else
    TARGETS="property_list layout machine sprite_sheet"
fi
BUILD_DIR="${BUILD_DIR:-build-fuzz-clang}"
RESOURCES_DIR="${RESOURCES_DIR:-build/Resources}"
MERGE="${MERGE:-0}"
case "$SECONDS_EACH$JOBS" in
    *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS [JOBS [TARGET...]]]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTORELLE_FUZZ=ON -DVANTORELLE_TESTS=OFF -DVANTORELLE_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --target fuzzers

if [ -d "$RESOURCES_DIR" ]; then
    VANTORELLE_FUZZ_RESOURCES="$(cd "$RESOURCES_DIR" && pwd)"
    export VANTORELLE_FUZZ_RESOURCES
fi
ARTIFACTS="$BUILD_DIR/fuzz-artifacts"
mkdir -p "$ARTIFACTS"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
OPTIONS="-timeout=20 -rss_limit_mb=4096 -max_len=65536"

# Prints the summary line of a run from its log (fork mode or one process).
summary() {
    target="$1" log="$2" work="$3" elapsed="$4"
    if [ "$JOBS" -gt 1 ]; then
        runs=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 | sed -E 's/^#([0-9]+):.*/\1/')
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    fi
    runs="${runs:-0}"
    # Crash, leak, time-out and out-of-memory inputs this run left.
    crashes=$(find "$ARTIFACTS" -name "${target}-*" -newer "$stamp" | wc -l)
    # One pass over the corpus without mutation gives a coverage figure that fork mode does not print.
    cov=$("$BUILD_DIR/bin/fuzz_$target" $OPTIONS -runs=0 "$work" 2>&1 | sed -n 's/.*INITED cov: \([0-9]*\) ft: \([0-9]*\).*/\1 (ft \2)/p')
    files=$(find "$work" -type f | wc -l)
    kib=$(du -sk "$work" | cut -f1)
    rate=$((runs / (elapsed > 0 ? elapsed : 1)))
    echo "fuzz_$target: $runs executions in ${elapsed}s, $rate/s, cov $cov, corpus $files files ${kib} KiB," \
        "$crashes faulty inputs"
}

failed=""
for target in $TARGETS; do
    work="$BUILD_DIR/fuzz-corpus/$target"
    log="$BUILD_DIR/fuzz_$target.log"
    mkdir -p "$work"
    echo "== fuzz_$target for ${SECONDS_EACH}s in $JOBS process(es)"
    if [ "$JOBS" -gt 1 ]; then
        mode="-fork=$JOBS"
    else
        mode="-print_final_stats=1"
    fi
    start=$(date +%s)
    stamp="$BUILD_DIR/fuzz_$target.start"
    touch "$stamp"
    # shellcheck disable=SC2086 # OPTIONS holds several options
    if ! "$BUILD_DIR/bin/fuzz_$target" "$work" "fuzz/corpus/$target" $mode -max_total_time="$SECONDS_EACH" \
        $OPTIONS -artifact_prefix="$ARTIFACTS/${target}-" 2>"$log"; then
        tail -n 60 "$log" >&2
        failed="$failed $target"
    fi
    summary "$target" "$log" "$work" $(($(date +%s) - start))
    if [ "$MERGE" = 1 ]; then
        # Only inputs that reach new code are kept (hit counts left out), so the seeds stay small.
        # shellcheck disable=SC2086
        "$BUILD_DIR/bin/fuzz_$target" -merge=1 -use_counters=0 $OPTIONS "fuzz/corpus/$target" "$work" \
            >"$log.merge" 2>&1 ||
            { tail -n 20 "$log.merge" >&2; failed="$failed $target(merge)"; }
        grep -E 'MERGE-OUTER: [0-9]+ new files' "$log.merge" || true
    fi
done

if [ -n "$failed" ]; then
    echo "fuzzing failed:$failed (inputs in $ARTIFACTS)" >&2
    exit 1
fi
echo "fuzzing passed: $TARGETS"
