#!/usr/bin/env bash
# The long soak: SPINS spins of autoplay (default 1,000,000) without drawing pixels, split over
# JOBS processes (default: the cores less two), each on its own data folder in memory-backed
# storage, then SANITIZED_SPINS (default 100,000) in the address+undefined-behaviour sanitizer build
# with leak checking. Prints per-process and total figures: spins, seconds, spins/s, peak memory.
# Fails when any run breaks the ledger, gets stuck, crashes or reports a leak.
# Usage: scripts/soak.sh [SPINS] [SANITIZED_SPINS] [JOBS]; SKIP_BUILD=1 uses build/ and build-asan/
# as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
SPINS="${1:-1000000}"
SANITIZED_SPINS="${2:-100000}"
cores="$(nproc)"
JOBS="${3:-$((cores > 3 ? cores - 2 : 1))}"
SOAK_DIR="$(mktemp -d "$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/vantorelle-soak.XXXXXX")"
trap 'rm -rf "$SOAK_DIR"' EXIT

if [ "${SKIP_BUILD:-0}" != 1 ]; then
    scripts/install-deps.sh
    if [ "$SPINS" -gt 0 ]; then scripts/build.sh >/dev/null; fi
    if [ "$SANITIZED_SPINS" -gt 0 ]; then
        BUILD_DIR=build-asan SANITIZE=1 BUILD_TYPE=Debug scripts/build.sh >/dev/null
    fi
fi

# value KEY FILE: the value of a "key: value" line of an autoplay summary.
value() { sed -n "s/^$1: //p" "$2" | head -n 1; }

# soak NAME GAME TOTAL: TOTAL spins over JOBS processes of GAME, figures printed under NAME.
soak() {
    local name="$1" game="$2" total="$3"
    local each=$(((total + JOBS - 1) / JOBS))
    local pids=() job
    local started=$SECONDS
    echo "== $name: $total spins in $JOBS processes of $each"
    for job in $(seq 1 "$JOBS"); do
        mkdir -p "$SOAK_DIR/$name-$job"
        "$game" --autoplay "$each" --data-dir "$SOAK_DIR/$name-$job" --seed "$job" --mute \
            >"$SOAK_DIR/$name-$job.out" 2>"$SOAK_DIR/$name-$job.err" &
        pids+=($!)
    done
    local failed=0 status
    for job in $(seq 1 "$JOBS"); do
        status=0
        wait "${pids[$((job - 1))]}" || status=$?
        if [ "$status" != 0 ] || grep -q "ERROR: LeakSanitizer\|runtime error:" "$SOAK_DIR/$name-$job.err"; then
            echo "process $job (seed $job) failed with status $status:" >&2
            tail -n 40 "$SOAK_DIR/$name-$job.out" "$SOAK_DIR/$name-$job.err" >&2
            failed=1
        fi
    done
    local spins=0 frames=0 peak=0 f
    for job in $(seq 1 "$JOBS"); do
        f="$SOAK_DIR/$name-$job.out"
        spins=$((spins + $(value spins "$f")))
        frames=$((frames + $(value frames "$f")))
        local kb
        kb="$(value peak_memory_kb "$f")"
        [ -n "$kb" ] && [ "$kb" -gt "$peak" ] && peak=$kb
        printf '  process %2d: %s spins, %s s, %s spins/s, balance %s, peak %s kB\n' "$job" \
            "$(value spins "$f")" "$(value wall_seconds "$f")" "$(value spins_per_second "$f")" \
            "$(value final_balance "$f")" "$kb"
    done
    local seconds=$((SECONDS - started))
    echo "$name spins: $spins"
    echo "$name frames: $frames"
    echo "$name seconds: $seconds"
    echo "$name spins per second (all processes): $((spins / (seconds > 0 ? seconds : 1)))"
    echo "$name peak memory of one process (kB): $peak"
    return "$failed"
}

status=0
if [ "$SPINS" -gt 0 ]; then soak soak build/bin/vantorelle "$SPINS" || status=1; fi
if [ "$SANITIZED_SPINS" -gt 0 ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    soak sanitized build-asan/bin/vantorelle "$SANITIZED_SPINS" || status=1
fi
[ "$status" = 0 ] && echo "result: every run balanced its ledger to the end, no leak reported"
exit "$status"
