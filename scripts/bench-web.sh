#!/bin/bash
# The browser game's figures, in Debian's headless Chromium on loopback: navigation start to the
# first drawn frame, the bytes a first and a cached start cost per screen, the game's own time per
# frame and the frames per second during spins, the program's peak memory, and how long a committed
# change of the saved game takes to become persistent. Prints figures; asserts nothing.
#
#   scripts/bench-web.sh [LOADS] [SPINS]     (defaults 10 and 20)
set -eu
set -o pipefail
cd "$(dirname "$0")/.."
VANTORELLE_TALLY=$(mktemp)
export VANTORELLE_TALLY
# shellcheck source=scripts/web-browser-env.sh
. scripts/web-browser-env.sh
trap 'stop_server; rm -f "$VANTORELLE_TALLY"' EXIT
node web/bench/start.cjs "${1:-10}" "${2:-20}"
node web/bench/persist.cjs "${2:-20}"
