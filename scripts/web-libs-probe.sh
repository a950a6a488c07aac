#!/bin/bash
# shellcheck disable=SC2317  # cleanup runs from the EXIT trap
# Builds web/probe against the browser libraries (scripts/web-libs.sh), once with em++ straight
# from the pkg-config flags and once through CMake's find_package, and runs both in headless
# Chromium, served on 127.0.0.1 only. Exits 0 only when both pages printed "PROBE OK".
#
#   PROBE_DIR      build output (default build-web-probe)
#   PROBE_TIMEOUT  seconds to wait for the page's verdict (default 90)
set -eu
set -o pipefail
cd "$(dirname "$0")/.."

say() { echo "web-probe: $*" >&2; }

PREFIX=$(scripts/web-libs.sh | tail -n 1)
[ -f "$PREFIX/.complete" ] || { echo "error: no library prefix" >&2; exit 1; }

# What the probe itself needs besides the libraries' own tools.
missing=""
for package in lame fonts-dejavu-core pkg-config python3 chromium procps; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
if [ -n "$missing" ]; then
    say "installing:$missing"
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; elif command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
        echo "error: packages missing ($missing) and neither root nor sudo is available" >&2
        exit 1
    fi
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
    # shellcheck disable=SC2086
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >&2
fi

export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
OUT="${PROBE_DIR:-build-web-probe}"
TIMEOUT="${PROBE_TIMEOUT:-90}"
rm -rf "$OUT"
mkdir -p "$OUT/assets"

# --- assets: a PNG with a known pattern, half a second of tone as WAV and MP3, a TrueType font
python3 - "$OUT/assets" <<'EOF'
import math, struct, sys, wave, zlib
out = sys.argv[1]
w, h = 16, 8
rows = b"".join(b"\0" + bytes(v for x in range(w) for v in (x * 16, y * 32, 200, 255)) for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(out + "/probe.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
with wave.open(out + "/probe.wav", "wb") as f:
    f.setnchannels(2)
    f.setsampwidth(2)
    f.setframerate(44100)
    f.writeframes(b"".join(struct.pack("<hh", s, s) for s in
                           (int(8000 * math.sin(2 * math.pi * 440 * i / 44100)) for i in range(22050))))
EOF
lame --quiet -b 128 "$OUT/assets/probe.wav" "$OUT/assets/probe.mp3"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$OUT/assets/probe.ttf"

# --- build ------------------------------------------------------------------------------------
# SDL2_mixer's .pc names the archive by path: "-lSDL2_mixer" would make emcc use its port.
read -r -a FLAGS <<< "$(PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" \
    pkg-config --static --cflags --libs SDL2_mixer SDL2_ttf SDL2_image sdl2 libplist-2.0 sqlite3)"
say "building the probe"
start=$SECONDS
em++ -std=c++20 -O2 -Wall web/probe/probe.cpp -o "$OUT/probe.js" "${FLAGS[@]}" \
    -sALLOW_MEMORY_GROWTH=1 \
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@"$PREFIX/sdl2-js-funcs.txt" \
    --preload-file "$OUT/assets@/probe"
cp web/probe/index.html "$OUT/"
say "built in $((SECONDS - start)) s"
for f in probe.wasm probe.js probe.data; do
    say "$f: $(stat -c %s "$OUT/$f") bytes, $(gzip -9 -c "$OUT/$f" | wc -c) gzipped"
done

# The same program through CMake's find_package and pkg-config, as a later CMake build would.
say "building the probe with CMake"
EM_PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig" \
    emcmake cmake -G Ninja -S web/probe -B "$OUT/cmake-build" -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DPROBE_ASSETS="$(pwd)/$OUT/assets" > "$OUT/cmake-configure.log" 2>&1 ||
    { cat "$OUT/cmake-configure.log" >&2; exit 1; }
cmake --build "$OUT/cmake-build" > "$OUT/cmake-build.log" 2>&1 || { cat "$OUT/cmake-build.log" >&2; exit 1; }
mkdir -p "$OUT/cmake"
cp "$OUT/cmake-build/probe.js" "$OUT/cmake-build/probe.wasm" "$OUT/cmake-build/probe.data" web/probe/index.html "$OUT/cmake/"

# --- run ----------------------------------------------------------------------------------------
TMP=$(mktemp -d)
server_pid=""
browser_pid=""
kill_tree() {
    local child
    for child in $(pgrep -P "$1" 2>/dev/null); do kill_tree "$child"; done
    kill "$1" 2>/dev/null || true
}
cleanup() {
    if [ -n "$browser_pid" ]; then kill_tree "$browser_pid"; fi
    if [ -n "$server_pid" ]; then kill_tree "$server_pid"; fi
    rm -rf "$TMP"
}
trap cleanup EXIT

# Port 0: the system picks a free one, the server says which.
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$OUT" > "$TMP/server.log" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$TMP/server.log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "error: the local server did not start" >&2; cat "$TMP/server.log" >&2; exit 1; }

run_page() {
    local url="http://127.0.0.1:$port/$1" log="$TMP/browser-$2.log" verdict="" deadline
    say "opening $url"
    # Every host name but loopback resolves to nothing, and background services stay off.
    chromium --headless=new --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader \
        --enable-logging=stderr --v=0 --autoplay-policy=no-user-gesture-required \
        --user-data-dir="$TMP/profile-$2" --no-first-run --no-default-browser-check \
        --disable-background-networking --disable-component-update --disable-sync \
        --disable-domain-reliability --disable-client-side-phishing-detection \
        --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1" \
        --window-size=400,300 "$url" > "$log" 2>&1 &
    browser_pid=$!
    deadline=$((SECONDS + TIMEOUT))
    while [ $SECONDS -lt $deadline ]; do
        verdict=$(grep -o '"PROBE \(OK\|FAIL\)[^"]*"' "$log" | head -n 1 | tr -d '"' || true)
        [ -n "$verdict" ] && break
        kill -0 "$browser_pid" 2>/dev/null || break
        sleep 0.5
    done
    # The browser shuts its own helper processes down when asked first.
    kill "$browser_pid" 2>/dev/null || true
    wait "$browser_pid" 2>/dev/null || true
    browser_pid=""
    if [ -z "$verdict" ]; then
        echo "error: no verdict from $url within ${TIMEOUT} s; console and errors:" >&2
        grep -i 'CONSOLE\|ERROR' "$log" | grep -v 'dbus' | tail -n 30 >&2 || true
        return 1
    fi
    echo "$2: $verdict"
    case "$verdict" in
        "PROBE OK"*) return 0 ;;
        *) grep 'CONSOLE' "$log" | tail -n 30 >&2 || true; return 1 ;;
    esac
}

run_page index.html emcc
run_page cmake/index.html cmake
