#!/bin/sh
# Sets up, builds and runs every test. BUILD_DIR and SANITIZE as for build.sh.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"
