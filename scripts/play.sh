#!/bin/sh
# Sets up, builds and starts the game in a window. Extra arguments go to the game
# (see build/bin/vantorelle --help).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec "${BUILD_DIR:-build}/bin/vantorelle" "$@"
