#!/bin/bash
# Builds the browser game and runs its browser tests (web/tests/*.test.cjs, Node's test runner) in
# Debian's headless Chromium against the project's own server on a free loopback port.
#
#   scripts/test-web.sh [node --test options, e.g. --test-name-pattern=phone]
#
# Installs what is missing (scripts/web.sh, web-libs.sh; playwright-core from npm into the
# library cache). Exits non-zero on any failure; screenshots of a failure go to build-web/test-shots.
#   VANTORELLE_SEED      replays the reload test's moments (it prints the seed it drew)
#   VANTORELLE_WEB_TEST_LIMIT  seconds the browser tests may take in all (default 2400)
#   VANTORELLE_RELOADS   reloads in that test (default 20, at most 22: the 45th spin brings a bonus game)
set -eu
set -o pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/web-browser-env.sh
. scripts/web-browser-env.sh

start=$SECONDS
status=0
# A test that fails with something still open (a browser, a socket) must not keep its file from
# ending: force the exit, and stop the whole run if it still outlasts any sane duration.
timeout --kill-after=30 "${VANTORELLE_WEB_TEST_LIMIT:-2400}" node --test --test-force-exit "$@" web/tests/ || status=$?
echo "test-web: browser tests took $((SECONDS - start)) s, exit status $status" >&2
exit "$status"
