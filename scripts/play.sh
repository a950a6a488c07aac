#!/bin/sh
# Sets up, builds the game and its resources (not the tests) and starts it in a window. Extra
# arguments go to the game (see build/bin/vantorelle --help).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh vantorelle
exec "${BUILD_DIR:-build}/bin/vantorelle" "$@"
