#!/bin/sh
# Sets up, builds and starts the game. Until the game window exists this prints the
# payout report of the first machine.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec "${BUILD_DIR:-build}/bin/vantorelle-sim" --machine Delux "$@"
