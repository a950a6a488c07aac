#!/bin/sh
# Sets up, builds the game and its resources (not the tests) and starts it in a window. Extra
# arguments go to the game (see build/bin/vantorelle --help).
#
# The leaderboard: with VANTORELLE_SCORE_SERVER set, the game uses that service. Otherwise a local
# vantorelle-scores on 127.0.0.1:${VANTORELLE_SCORES_PORT:-18080} is used, started here when none
# answers there (scores kept in the player's data folder) and stopped when the game ends.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh vantorelle vantorelle-scores
BIN="${BUILD_DIR:-build}/bin"

started=""
if [ -z "${VANTORELLE_SCORE_SERVER:-}" ]; then
    base="http://127.0.0.1:${VANTORELLE_SCORES_PORT:-18080}"
    if ! curl -fsS -m 2 "$base/healthz" >/dev/null 2>&1; then
        data="${XDG_DATA_HOME:-$HOME/.local/share}/vantorelle/scores"
        mkdir -p "$data"
        "$BIN/vantorelle-scores" --listen "127.0.0.1:${VANTORELLE_SCORES_PORT:-18080}" --data-dir "$data" \
            >>"$data/access.log" 2>>"$data/service.log" &
        started=$!
        tries=0
        until curl -fsS -m 2 "$base/healthz" >/dev/null 2>&1; do
            tries=$((tries + 1))
            if [ "$tries" -ge 50 ] || ! kill -0 "$started" 2>/dev/null; then
                echo "warning: the local leaderboard service did not start (see $data/service.log)" >&2
                break
            fi
            sleep 0.1
        done
    fi
    export VANTORELLE_SCORE_SERVER="$base"
    export VANTORELLE_LEADERBOARD_HOST="${VANTORELLE_LEADERBOARD_HOST:-$base}"
fi

status=0
"$BIN/vantorelle" "$@" || status=$?
if [ -n "$started" ]; then
    kill -TERM "$started" 2>/dev/null || true
    wait "$started" 2>/dev/null || true
fi
exit "$status"
