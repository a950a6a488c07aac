#!/bin/sh
# Configures and builds into $BUILD_DIR (default: build): everything, or only the targets named as
# arguments (scripts/build.sh vantorelle). SANITIZE=1 builds with address+UB sanitizers.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
SANITIZE="${SANITIZE:-0}"
WERROR="${WERROR:-OFF}"
BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
if [ "$SANITIZE" = "1" ]; then SAN=ON; else SAN=OFF; fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
    -DVANTORELLE_SANITIZE="$SAN" -DVANTORELLE_WERROR="$WERROR" >/dev/null
if [ "$#" -gt 0 ]; then
    for target in "$@"; do set -- "$@" --target "$target"; shift; done
fi
cmake --build "$BUILD_DIR" "$@"
