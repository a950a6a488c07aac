# Sourced by scripts/test-web.sh and scripts/bench-web.sh: builds the browser game, installs
# playwright-core (pinned, from npm, into the library cache, without a browser of its own), starts
# the project's server on a free loopback port and exports VANTORELLE_URL and NODE_PATH for node.
# The server stops when the sourcing script exits.

PLAYWRIGHT_VERSION=1.66.1

scripts/web.sh --build-only

WEB_CACHE="${VANTORELLE_WEB_CACHE:-$HOME/.cache/vantorelle-web}"
NODE_DIR="$WEB_CACHE/node-playwright-$PLAYWRIGHT_VERSION"
if [ ! -f "$NODE_DIR/.complete" ]; then
    echo "web-browser: installing playwright-core $PLAYWRIGHT_VERSION into $NODE_DIR" >&2
    command -v npm >/dev/null 2>&1 || { echo "error: npm is missing (apt-get install npm)" >&2; exit 1; }
    rm -rf "$NODE_DIR"
    mkdir -p "$NODE_DIR"
    (cd "$NODE_DIR" && echo '{"private": true}' > package.json &&
        PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund --save-exact \
            "playwright-core@$PLAYWRIGHT_VERSION" >&2)
    touch "$NODE_DIR/.complete"
fi

SERVER_LOG=$(mktemp)
server_pid=""
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -f "$SERVER_LOG"
}
trap stop_server EXIT
# Port 0: the system picks a free one, and the server says which.
# VANTORELLE_TALLY: a file the server appends "<bytes> <path>" to for every file it sends.
python3 web/serve.py --port 0 --quiet ${VANTORELLE_TALLY:+--tally "$VANTORELLE_TALLY"} \
    --directory "${WEB_BUILD_DIR:-build-web}/site" > "$SERVER_LOG" 2>&1 &
server_pid=$!
VANTORELLE_URL=""
for _ in $(seq 1 100); do
    VANTORELLE_URL=$(sed -n 's/^serving \(http:\/\/127\.0\.0\.1:[0-9]*\/\)$/\1/p' "$SERVER_LOG")
    [ -n "$VANTORELLE_URL" ] && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
        cat "$SERVER_LOG" >&2
        echo "error: the server did not start" >&2
        exit 1
    fi
    sleep 0.1
done
[ -n "$VANTORELLE_URL" ] || { echo "error: the server never said its address" >&2; exit 1; }
echo "web-browser: serving $VANTORELLE_URL" >&2
export VANTORELLE_URL
export NODE_PATH="$NODE_DIR/node_modules"
