#!/bin/sh
# The slot screens' return per machine held against the machine's exact figures: SPINS autoplay
# spins (default 1,000,000) split over JOBS processes (default: the cores less two), each on its own
# data folder in memory-backed storage, seeds SEED, SEED + 1, ... (default 1). The per-machine lines
# of their summaries are summed and each figure printed next to `vantorelle-sim analyze --machine P
# --json`, with how many standard errors apart the two are.
# Usage: scripts/autoplay-return.sh [SPINS [JOBS [SEED]]]
#        scripts/autoplay-return.sh --summaries FILE...   (sums summaries written already)
# BUILD_DIR (default build) as for build.sh; SKIP_BUILD=1 uses the built programs as they are.
set -eu
SUMMARIES=0
if [ "${1:-}" = "--summaries" ]; then
    SUMMARIES=1
    shift
    [ "$#" -gt 0 ] || { echo "autoplay-return: --summaries needs files" >&2; exit 2; }
    # Named from where the script was started.
    for file do
        shift
        case "$file" in /*) ;; *) file="$PWD/$file" ;; esac
        set -- "$@" "$file"
    done
fi
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
SIM="$BUILD_DIR/bin/vantorelle-sim"

if [ "$SUMMARIES" = 0 ]; then
    SPINS="${1:-1000000}"
    cores="$(nproc)"
    JOBS="${2:-$((cores > 3 ? cores - 2 : 1))}"
    SEED="${3:-1}"
    if [ "${SKIP_BUILD:-0}" != 1 ]; then
        scripts/install-deps.sh
        BUILD_DIR="$BUILD_DIR" scripts/build.sh >/dev/null
    fi
    GAME="$BUILD_DIR/bin/vantorelle"
    [ -x "$GAME" ] || { echo "autoplay-return: $GAME is not built" >&2; exit 2; }
    base="${TMPDIR:-/tmp}"
    [ -d /dev/shm ] && base=/dev/shm
    RUN_DIR="$(mktemp -d "$base/vantorelle-return.XXXXXX")"
    trap 'rm -rf "$RUN_DIR"' EXIT
    started="$(date +%s)"
    each=$(((SPINS + JOBS - 1) / JOBS))
    echo "autoplay: $SPINS spins in $JOBS processes of $each, seeds $SEED to $((SEED + JOBS - 1))"
    pids=""
    job=1
    while [ "$job" -le "$JOBS" ]; do
        mkdir -p "$RUN_DIR/$job"
        "$GAME" --autoplay "$each" --data-dir "$RUN_DIR/$job" --seed "$((SEED + job - 1))" --mute \
            >"$RUN_DIR/$job.out" 2>"$RUN_DIR/$job.err" &
        pids="$pids $!"
        job=$((job + 1))
    done
    job=1
    failed=0
    for pid in $pids; do
        status=0
        wait "$pid" || status=$?
        if [ "$status" != 0 ]; then
            echo "process $job (seed $((SEED + job - 1))) failed with status $status:" >&2
            tail -n 30 "$RUN_DIR/$job.err" >&2
            failed=1
        fi
        job=$((job + 1))
    done
    [ "$failed" = 0 ] || exit 1
    echo "autoplay: done in $(($(date +%s) - started)) s"
    set -- "$RUN_DIR"/*.out
fi
[ -x "$SIM" ] || { echo "autoplay-return: $SIM is not built" >&2; exit 2; }

python3 - "$SIM" "$@" <<'EOF'
import json, math, subprocess, sys

sim, files = sys.argv[1], sys.argv[2:]
totals = {}
for name in files:
    with open(name) as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition(": ")
            machine, dot, field = key.partition(".")
            if not sep or not dot:
                continue
            figures = totals.setdefault(machine, {})
            figures[field] = figures.get(field, 0.0) + float(value)
if not totals:
    sys.exit("autoplay-return: no per-machine lines in " + " ".join(files))

def apart(observed, exact, se):
    if se > 0:
        return "%+.2f se" % ((observed - exact) / se)
    return "equal" if abs(observed - exact) < 1e-12 else "differ, no spread"

def row(what, observed, se, exact, exact_se=None, scale=100.0, unit=" %"):
    """One figure: the screens' value ± the runs' own standard error, analyze's ± its exact one at
    the bets played, and the difference in analyze's standard errors (the runs' without one)."""
    def shown(value, error):
        text = "%.3f%s" % (value * scale, unit)
        return text if error is None else text + " ± %.3f%s" % (error * scale, unit)
    judge = exact_se if exact_se is not None else se
    print("  %-28s %-26s %-26s %s" % (what, shown(observed, se), shown(exact, exact_se),
                                      apart(observed, exact, judge) if judge is not None else ""))

print("%d summaries" % len(files))
for machine in sorted(totals):
    t = totals[machine]
    exact = json.loads(subprocess.run([sim, "analyze", "--machine", machine, "--json"], check=True,
                                      capture_output=True, text=True).stdout)
    n, bets = t["paid_spins"], t["bets"]
    if n < 2 or bets <= 0:
        print("%s: %d paid spins, too few to compare" % (machine, n))
        continue
    base, free = t["pays_before_doubling"], t["free_spin_pays_before_doubling"]
    triggers, lost = t["free_spin_triggers"], t["free_spin_triggers_lost"]
    # The ratio of sums. Its standard error from the runs' own spread (the delta method over the paid
    # spins' results) misses the rare large pays a run has not met; analyze's variance of one paid
    # spin's result gives the exact one at the bets played, as the results do not depend on the bets.
    ret = (base + free) / bets
    spread = t["result_squares"] - 2 * ret * t["result_bet_products"] + ret * ret * t["bet_squares"]
    se = math.sqrt(max(spread, 0.0) * n / (n - 1)) / bets
    exact_se = exact["std_dev"] * math.sqrt(t["bet_squares"]) / bets
    print("%s: %d paid spins (worth %d at one bet), %d free spins, bets %d" %
          (machine, n, round(bets * bets / t["bet_squares"]), t["free_spins"], bets))
    print("  %-28s %-26s %-26s %s" % ("figure", "screens", "analyze", "apart"))
    row("return before doubling", ret, se, exact["rtp"], exact_se)
    if lost > 0 and triggers > lost:
        # A lost trigger's free spins never played; valued as the others' they would have added this.
        corrected = (base + free * triggers / (triggers - lost)) / bets
        row("  lost triggers made good", corrected, se, exact["rtp"], exact_se)
    has_free_spins = triggers > 0 or exact["free_spin_trigger_frequency"] > 0
    if has_free_spins:
        row("  base game", base / bets, None, exact["rtp_base"])
        row("  free spins", free / bets, None, exact["rtp_free_spins"])
    frequencies = [("hit frequency", t["hits"], exact["hit_frequency"])]
    if has_free_spins:
        frequencies.append(("free spin trigger frequency", triggers, exact["free_spin_trigger_frequency"]))
    for what, count, p in frequencies:
        q = count / n
        row(what, q, math.sqrt(q * (1 - q) / n), p, math.sqrt(p * (1 - p) / n))
    played = triggers - lost
    if has_free_spins and played > 1:
        mean = t["free_spins"] / played
        variance = max(t["free_spin_run_squares"] - played * mean * mean, 0.0) / (played - 1)
        row("free spins per trigger", mean, math.sqrt(variance / played),
            exact["mean_free_spins_per_trigger"], None, 1.0, "")
    if has_free_spins:
        print("  %-28s %d of %d (machine left or run over first)" % ("triggers lost", lost, triggers))
    print("  %-28s %d, paying %.3f %% of bets (kept out of the return)" %
          ("prize wheel free spins", t["wheel_free_spins"],
           100.0 * t["wheel_free_spin_pays_before_doubling"] / bets))
    print("  %-28s %.3f %% of bets" % ("doubling added", 100.0 * t["doubling_extra"] / bets))
EOF
