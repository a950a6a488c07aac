#!/bin/sh
# Installs the Debian 12 packages the project builds and tests with, only when some are missing.
# Optional groups named as arguments add their packages:
#   frames    a private X server and a clicker for scripts/bench-frames.sh's window figures
#   --window  a virtual display, an input driver and a screen grab (xvfb, xdotool, xwd, netpbm), to
#             play the game in a real window without a screen
set -eu

PACKAGES="cmake ninja-build g++ pkg-config git ca-certificates ccache \
libplist-dev libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev \
libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libpcg-cpp-dev chromium \
postgresql libpq-dev curl \
libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev \
librsvg2-bin sox libsox-fmt-mp3 lame libstb-dev fonts-roboto-unhinted fonts-bebas-neue fonts-lobster \
clang libclang-rt-14-dev"
for group in "$@"; do
    case "$group" in
        frames) PACKAGES="$PACKAGES xvfb xdotool x11-utils" ;;
        --window) PACKAGES="$PACKAGES xvfb xdotool x11-apps netpbm" ;;
        *)
            echo "error: unknown package group '$group' (known: frames, --window)" >&2
            exit 2
            ;;
    esac
done

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "error: packages missing ($missing) and neither root nor sudo is available" >&2
    exit 1
fi
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
