#!/bin/bash
# Builds the game for the browser into build-web/ and serves it on http://127.0.0.1:PORT/.
#
#   scripts/web.sh [--port N] [--build-only]
#
# Installs what is missing through scripts/web-libs.sh (emscripten, the browser libraries) and
# scripts/install-deps.sh (the host asset pipeline), builds the assets on the host (HOST_BUILD_DIR,
# default build), then the engine, the game and the web runner with Emscripten (WEB_BUILD_DIR,
# default build-web). The page is build-web/site/index.html.
set -eu
set -o pipefail
cd "$(dirname "$0")/.."

PORT=8080
SERVE=1
while [ $# -gt 0 ]; do
    case "$1" in
        --port)
            [ $# -ge 2 ] || { echo "error: --port needs a number" >&2; exit 2; }
            PORT="$2"
            shift 2
            ;;
        --port=*)
            PORT="${1#--port=}"
            shift
            ;;
        --build-only)
            SERVE=0
            shift
            ;;
        -h | --help)
            sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        *)
            echo "error: unknown argument $1 (try --help)" >&2
            exit 2
            ;;
    esac
done
case "$PORT" in
    '' | *[!0-9]*)
        echo "error: --port $PORT is not a number" >&2
        exit 2
        ;;
esac

say() { echo "web: $*" >&2; }

PREFIX=$(scripts/web-libs.sh | tail -n 1)
[ -f "$PREFIX/.complete" ] || { echo "error: the browser libraries did not build" >&2; exit 1; }

# The asset pipeline runs host programs: the host build makes the resources the page packages.
HOST_BUILD_DIR="${HOST_BUILD_DIR:-build}"
scripts/install-deps.sh >&2
if [ ! -f "$HOST_BUILD_DIR/CMakeCache.txt" ]; then
    say "configuring the host build in $HOST_BUILD_DIR"
    cmake -S . -B "$HOST_BUILD_DIR" -G Ninja >&2
fi
say "building the assets on the host"
cmake --build "$HOST_BUILD_DIR" --target assets >&2

WEB_BUILD_DIR="${WEB_BUILD_DIR:-build-web}"
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
export EM_PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig"
# The compiler behind emcc through ccache, as the host build does: a fresh clone, wherever it is,
# reuses what an earlier build compiled (paths under the source folder made relative).
if command -v ccache >/dev/null 2>&1 && [ -z "${EM_COMPILER_WRAPPER:-}" ]; then
    export EM_COMPILER_WRAPPER=ccache CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
fi
say "configuring $WEB_BUILD_DIR"
emcmake cmake -S . -B "$WEB_BUILD_DIR" -G Ninja -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DVANTORELLE_HOST_RESOURCES="$(pwd)/$HOST_BUILD_DIR/Resources" >&2
say "building $WEB_BUILD_DIR"
cmake --build "$WEB_BUILD_DIR" >&2
SITE="$WEB_BUILD_DIR/site"
for f in "$SITE"/vantorelle.wasm "$SITE"/vantorelle.js "$SITE"/common.data "$SITE"/textures-*.data; do
    say "${f##*/}: $(stat -c %s "$f") bytes"
done
[ "$SERVE" = 1 ] || exit 0

echo "Vantorelle in the browser: http://127.0.0.1:$PORT/ (Ctrl-C stops the server)"
exec python3 web/serve.py --port "$PORT" --directory "$SITE"
