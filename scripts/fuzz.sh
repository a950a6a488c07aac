#!/bin/sh
# Builds the libFuzzer harnesses with clang (address and undefined-behaviour sanitizers) and runs
# each for SECONDS (default 60) from the seeds in fuzz/corpus/<target>/. Fails on any crash, leak,
# time-out or broken property; the input that did it is left in <build>/fuzz-artifacts/.
# BUILD_DIR (default build-fuzz-clang) and RESOURCES_DIR (built game resources, default
# build/Resources, used when present) can be set.
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
BUILD_DIR="${BUILD_DIR:-build-fuzz-clang}"
RESOURCES_DIR="${RESOURCES_DIR:-build/Resources}"
TARGETS="property_list layout machine sprite_sheet"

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

failed=""
for target in $TARGETS; do
    # New inputs go to a working corpus in the build folder; the seeds in the tree stay as they are.
    work="$BUILD_DIR/fuzz-corpus/$target"
    mkdir -p "$work"
    echo "== fuzz_$target for ${SECONDS_EACH}s"
    if ! "$BUILD_DIR/bin/fuzz_$target" "$work" "fuzz/corpus/$target" -max_total_time="$SECONDS_EACH" \
        -timeout=20 -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$ARTIFACTS/${target}-" 2>"$BUILD_DIR/fuzz_$target.log"; then
        tail -n 60 "$BUILD_DIR/fuzz_$target.log" >&2
        failed="$failed $target"
    fi
    grep -E '^stat::number_of_executed_units|^Done ' "$BUILD_DIR/fuzz_$target.log" || true
done

if [ -n "$failed" ]; then
    echo "fuzzing failed:$failed (inputs in $ARTIFACTS)" >&2
    exit 1
fi
echo "fuzzing passed: $TARGETS"
