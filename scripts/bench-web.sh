#!/bin/bash
# Measures, in Debian's headless Chromium, how long a committed change of the saved game takes to
# become persistent (its IndexedDB write complete), over a run of spins in Delux.
#
#   scripts/bench-web.sh [SPINS]     (default 20)
set -eu
set -o pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/web-browser-env.sh
. scripts/web-browser-env.sh
node web/bench/persist.cjs "${1:-20}"
