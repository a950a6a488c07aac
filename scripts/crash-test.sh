#!/usr/bin/env bash
# Kills the autoplay with SIGKILL at random moments, KILLS times (default 200), restarting it each
# time on the same data folder, and checks after every kill that the store opens, the credit meters
# balance with the balance last committed, and no spin was paid twice or lost:
#   - spins started = spins settled + the one in flight (0 or 1), and neither count goes back;
#   - a spin left in flight is settled by the next start, exactly once;
#   - the recall lists each spin once, in order;
#   - a spin paid by the next start is paid exactly the pay recorded when its bet was taken;
#   - free spins pending at a kill are kept, never grow without a spin, and are counted.
# Usage: scripts/crash-test.sh [KILLS] [MAX_MILLISECONDS_BEFORE_KILL]
# BUILD_DIR (default build) as for build.sh; SKIP_BUILD=1 uses the built program as it is;
# DATA_DIR keeps the data folder (default: a fresh temporary one, removed when all went well).
set -euo pipefail
cd "$(dirname "$0")/.."
KILLS="${1:-200}"
MAX_MS="${2:-1500}"
BUILD_DIR="${BUILD_DIR:-build}"
if [ "${SKIP_BUILD:-0}" != 1 ]; then
    scripts/install-deps.sh
    BUILD_DIR="$BUILD_DIR" scripts/build.sh >/dev/null
fi
GAME="$BUILD_DIR/bin/vantorelle"
[ -x "$GAME" ] || { echo "crash-test: $GAME is not built" >&2; exit 2; }

keep_data=1
if [ -z "${DATA_DIR:-}" ]; then
    DATA_DIR="$(mktemp -d "${TMPDIR:-/tmp}/vantorelle-crash.XXXXXX")"
    keep_data=0
fi
mkdir -p "$DATA_DIR"
LOG="$DATA_DIR/crash-test.log"
: >"$LOG"

fail() {
    echo "crash-test: kill $1: $2" >&2
    echo "crash-test: data folder kept at $DATA_DIR; last recall:" >&2
    cat "$DATA_DIR/recall.txt" >&2 || true
    exit 1
}

# Reads one "  name   value" meter line of the recall.
meter() {
    awk -v name="$1" 'index($0, "  " name " ") == 1 { print $NF; exit }' "$DATA_DIR/recall.txt"
}

prev_started=0
prev_settled=0
prev_in_flight=""
prev_in_flight_pay=""
prev_pending=0
in_flight_kills=0
free_spin_kills=0
free_spins_resumed=0
settled_at_start=0
start_seconds=$SECONDS
for kill in $(seq 1 "$KILLS"); do
    # Spins enough never to finish before the kill; a fresh seed each time plays other paths.
    "$GAME" --autoplay 100000000 --data-dir "$DATA_DIR" --seed "$kill" --mute >>"$LOG" 2>&1 &
    pid=$!
    delay_ms=$((RANDOM % MAX_MS + 1))
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" || true
        tail -n 30 "$LOG" >&2
        fail "$kill" "the autoplay ended by itself before the kill"
    fi
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true

    if ! "$GAME" --recall --data-dir "$DATA_DIR" >"$DATA_DIR/recall.txt" 2>>"$LOG"; then
        fail "$kill" "the store does not open or its meters do not balance"
    fi
    grep -q '^Meters balance: yes' "$DATA_DIR/recall.txt" || fail "$kill" "the meters do not balance"
    started="$(meter "spins started")"
    settled="$(meter "spins settled")"
    in_flight="$(sed -n 's/^Spin in flight: \([0-9][0-9]*\) .*/\1/p' "$DATA_DIR/recall.txt")"
    in_flight_pay="$(sed -n 's/^Spin in flight: .*, pays \([0-9,]*\), .*/\1/p' "$DATA_DIR/recall.txt")"
    pending="$(sed -n 's/^Free spins pending: \([0-9][0-9]*\) .*/\1/p' "$DATA_DIR/recall.txt")"
    pending="${pending:-0}"
    grep -q '^Free spins pending: ' "$DATA_DIR/recall.txt" || fail "$kill" "the recall says nothing of free spins"
    open=0
    [ -n "$in_flight" ] && open=1
    [ "$started" -eq $((settled + open)) ] ||
        fail "$kill" "$started spins started but $settled settled and $open in flight"
    [ "$started" -ge "$prev_started" ] && [ "$settled" -ge "$prev_settled" ] ||
        fail "$kill" "the spin counts went back ($prev_started/$prev_settled to $started/$settled)"
    if [ -n "$prev_in_flight" ]; then
        # The run just killed started by settling the spin the previous kill left in flight.
        [ "$settled" -gt "$prev_settled" ] || [ "$in_flight" = "$prev_in_flight" ] ||
            fail "$kill" "spin $prev_in_flight was in flight and is neither settled nor still in flight"
        if [ "$in_flight" != "$prev_in_flight" ]; then
            count="$(awk -v id="$prev_in_flight" '$1 == id' "$DATA_DIR/recall.txt" | wc -l)"
            listed="$(awk '$1 ~ /^[0-9]+$/ && NF > 8' "$DATA_DIR/recall.txt" | head -n 1 | awk '{print $1}')"
            if [ -n "$listed" ] && [ "$listed" -le "$prev_in_flight" ]; then
                [ "$count" -eq 1 ] || fail "$kill" "spin $prev_in_flight appears $count times in the recall"
                grep -E "^ +$prev_in_flight .*next start" "$DATA_DIR/recall.txt" >/dev/null ||
                    fail "$kill" "spin $prev_in_flight was not paid by the next start"
                paid="$(awk -v id="$prev_in_flight" '$1 == id { print $8; exit }' "$DATA_DIR/recall.txt")"
                [ "$paid" = "$prev_in_flight_pay" ] ||
                    fail "$kill" "spin $prev_in_flight was recorded to pay $prev_in_flight_pay but paid $paid"
            fi
            settled_at_start=$((settled_at_start + 1))
        fi
    fi
    ids="$(awk '$1 ~ /^[0-9]+$/ && NF > 8 { print $1 }' "$DATA_DIR/recall.txt")"
    [ "$(printf '%s\n' "$ids" | sort -n | uniq | tr '\n' ' ')" = "$(printf '%s\n' "$ids" | tr '\n' ' ')" ] ||
        fail "$kill" "the recall repeats a spin or is out of order"
    [ -n "$in_flight" ] && in_flight_kills=$((in_flight_kills + 1))
    if [ "$pending" -gt 0 ]; then
        free_spin_kills=$((free_spin_kills + 1))
        # Without a spin in between, the free spins the last kill left are the ones still pending.
        [ "$started" -ne "$prev_started" ] || [ "$pending" -eq "$prev_pending" ] ||
            fail "$kill" "$prev_pending free spins were pending and $pending are, with no spin between"
    fi
    # The run just killed played free spins an earlier one left (the count went down from it).
    if [ "$prev_pending" -gt 0 ] && [ "$pending" -lt "$prev_pending" ] && [ "$pending" -gt 0 ]; then
        free_spins_resumed=$((free_spins_resumed + 1))
    fi
    prev_in_flight_pay=$in_flight_pay
    prev_pending=$pending
    prev_started=$started
    prev_settled=$settled
    prev_in_flight=$in_flight
done

balance="$(meter "balance")"
echo "kills: $KILLS"
echo "kills with a spin in flight: $in_flight_kills"
echo "spins settled at the next start: $settled_at_start"
echo "kills with free spins pending: $free_spin_kills"
echo "kills after free spins resumed from an earlier kill: $free_spins_resumed"
echo "spins started: $prev_started"
echo "spins settled: $prev_settled"
echo "final balance: $balance"
echo "seconds: $((SECONDS - start_seconds))"
echo "result: every kill left a store that opens, balancing meters and no spin paid twice or lost"
if [ "$keep_data" = 0 ]; then rm -rf "$DATA_DIR"; fi
