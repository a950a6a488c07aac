#!/usr/bin/env bash
# Runs the benchmarks and prints one table: each figure, the reference measured in the same run, their
# ratio (figure / reference) and the goal.
#   - the simulator's spin against the generator floor (bench/spin_bench.cpp), and the whole
#     `vantorelle-sim` process against the same command of the simulator as it stood at OLD_COMMIT;
#   - Monte Carlo on one thread and on every core this process may use, against a loop drawing the
#     same numbers;
#   - headless autoplay spins a second (median of three runs), against the same run of the game at
#     OLD_COMMIT;
#   - the frame rows of scripts/bench-frames.sh, when it is there.
# OLD_COMMIT (default dbf037a) is built once, Release, into CACHE_DIR (default
# ${XDG_CACHE_HOME:-~/.cache}/vantorelle-bench), outside the tree. Run it under `taskset -c CORES`
# to keep it to some cores; "every core" then means those.
#
#   scripts/bench.sh            BUILD_DIR (default build-release) is built Release first
#   SKIP_BUILD=1                measures what is built; SKIP_FRAMES=1 leaves the frame rows out
#   AUTOPLAY_SPINS (default 3000)  SIM_SPINS (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-release}"
OLD_COMMIT="${OLD_COMMIT:-dbf037a}"
CACHE_DIR="${CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vantorelle-bench}"
AUTOPLAY_SPINS="${AUTOPLAY_SPINS:-3000}"
SIM_SPINS="${SIM_SPINS:-1000000}"
JOBS="$(nproc)"
DATA="assets/data"

build() {  # build FOLDER SOURCE TARGET...
    local folder="$1" source="$2"
    shift 2
    cmake -S "$source" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTORELLE_WERROR=OFF >/dev/null
    local targets=()
    for target in "$@"; do targets+=(--target "$target"); done
    cmake --build "$folder" -j "$JOBS" "${targets[@]}" >/dev/null
}

if [ "${SKIP_BUILD:-0}" != 1 ]; then
    scripts/install-deps.sh
    build "$BUILD_DIR" . vantorelle vantorelle-sim spin_bench
fi
OLD_ROOT="$CACHE_DIR/$OLD_COMMIT"
if [ ! -x "$OLD_ROOT/build/bin/vantorelle-sim" ] || [ ! -x "$OLD_ROOT/build/bin/vantorelle" ]; then
    echo "bench: building $OLD_COMMIT once into $OLD_ROOT" >&2
    rm -rf "$OLD_ROOT/src"
    mkdir -p "$OLD_ROOT/src"
    git archive "$OLD_COMMIT" | tar -x -C "$OLD_ROOT/src"
    build "$OLD_ROOT/build" "$OLD_ROOT/src" vantorelle vantorelle-sim
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vantorelle-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
rows="$work/rows"
printf 'figure\tvalue\tunit\treference\treference_value\tratio\tgoal\n' >"$rows"

# Best wall seconds of three runs of a command.
best_seconds() {
    local best="" start end took
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
        if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
    done
    echo "$best"
}

row() {  # figure value unit reference reference_value goal
    awk -v f="$1" -v v="$2" -v u="$3" -v r="$4" -v rv="$5" -v g="$6" 'BEGIN {
        printf "%s\t%.4g\t%s\t%s\t%.4g\t%.2f\t%s\n", f, v, u, r, rv, (rv != 0 ? v / rv : 0), g }' >>"$rows"
}

"$BUILD_DIR/bin/spin_bench" --spins "$SIM_SPINS" >>"$rows"

# The whole simulator process, start-up taken out by a run of no spins.
sim_us() {  # BINARY: microseconds a spin
    local spins zero
    spins=$(best_seconds "$1" --machine Delux --spins "$SIM_SPINS" --seed 1 --data "$DATA")
    zero=$(best_seconds "$1" --machine Delux --spins 0 --seed 1 --data "$DATA")
    awk -v s="$spins" -v z="$zero" -v n="$SIM_SPINS" 'BEGIN { printf "%.6f", (s - z) * 1e6 / n }'
}
new_sim=$(sim_us "$BUILD_DIR/bin/vantorelle-sim")
old_sim=$(sim_us "$OLD_ROOT/build/bin/vantorelle-sim")
row "vantorelle-sim --machine Delux --spins $SIM_SPINS --seed 1" "$new_sim" "us/spin" \
    "the same at $OLD_COMMIT" "$old_sim" "< 0.5 us/spin"

autoplay_rate() {  # BINARY: spins a second of a headless autoplay on a fresh data folder
    local folder="$work/autoplay-$RANDOM"
    mkdir -p "$folder"
    "$1" --autoplay "$AUTOPLAY_SPINS" --seed 1 --data-dir "$folder" --mute >"$folder/summary" 2>&1 || {
        echo "bench: the autoplay of $1 failed:" >&2
        tail -n 20 "$folder/summary" >&2
        exit 1
    }
    sed -n 's/^spins_per_second: //p' "$folder/summary"
}
# Three runs of each, taken in turn so that both meet the same load on the disk, and the median of
# each: every spin waits for the disk, and on a shared machine one run can differ from the next by
# a fifth.
median_of_three() { sort -g | sed -n 2p; }
new_rates=()
old_rates=()
for _ in 1 2 3; do
    new_rates+=("$(autoplay_rate "$BUILD_DIR/bin/vantorelle")")
    old_rates+=("$(autoplay_rate "$OLD_ROOT/build/bin/vantorelle")")
done
new_rate=$(printf '%s\n' "${new_rates[@]}" | median_of_three)
old_rate=$(printf '%s\n' "${old_rates[@]}" | median_of_three)
row "autoplay $AUTOPLAY_SPINS spins, seed 1, one process (median of 3)" "$new_rate" "spins/s" \
    "the same at $OLD_COMMIT" "$old_rate" ">= 2000 spins/s"

if [ "${SKIP_FRAMES:-0}" != 1 ] && [ -x scripts/bench-frames.sh ]; then
    BUILD_DIR="$BUILD_DIR" scripts/bench-frames.sh >>"$rows" || echo "bench: bench-frames.sh failed" >&2
fi

# One table, columns as wide as their widest cell.
awk -F '\t' '{ for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) }
               if (NF > fields) fields = NF }
    END { for (r = 1; r <= NR; ++r) { line = ""
              for (i = 1; i <= fields; ++i) line = line sprintf(i < fields ? "%-" width[i] "s  " : "%s", cell[r, i])
              print line } }' "$rows"
