#!/bin/bash
# Builds the third-party libraries for the browser (Emscripten, static) from Debian's source
# packages into a cache prefix outside the tree, once per set of versions and recipe.
# Progress goes to stderr; the last line of stdout is the prefix.
#
#   VANTORELLE_WEB_CACHE    cache root (default ~/.cache/vantorelle-web)
#   VANTORELLE_WEB_JOBS     parallel compile jobs in total (default 4)
#   VANTORELLE_WEB_REFRESH  1: refresh the source package index before choosing versions
set -eu
set -o pipefail

say() { echo "web-libs: $*" >&2; }

# --- packages -----------------------------------------------------------------------------
PACKAGES="emscripten tcl chromium python3 cmake ninja-build make gcc dpkg-dev xz-utils bzip2 \
ca-certificates debian-archive-keyring nlohmann-json3-dev util-linux"
# The machine may ship its own Node.js; Debian's is only needed when there is none.
command -v node >/dev/null 2>&1 || PACKAGES="$PACKAGES nodejs"

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
if [ -n "$missing" ]; then
    say "installing:$missing"
    if [ "$(id -u)" -eq 0 ]; then
        SUDO=""
    elif command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        echo "error: packages missing ($missing) and neither root nor sudo is available" >&2
        exit 1
    fi
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
    # shellcheck disable=SC2086
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >&2
fi

# Newer Node.js builds do not look in Debian's module folder, where emcc's acorn lives.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

ROOT="${VANTORELLE_WEB_CACHE:-$HOME/.cache/vantorelle-web}"
JOBS="${VANTORELLE_WEB_JOBS:-4}"
mkdir -p "$ROOT"
ROOT="$(cd "$ROOT" && pwd)"

# Two runs sharing a cache wait for each other instead of building the same thing twice.
exec 9>"$ROOT/.lock"
flock 9

# --- source package index (private apt state, the machine's own sources stay untouched) ---
APTDIR="$ROOT/apt"
mkdir -p "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial"
URI=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
if [ -z "$URI" ]; then
    URI=$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
fi
[ -n "$URI" ] || { echo "error: no Debian mirror found in the apt configuration" >&2; exit 1; }
printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$URI" > "$APTDIR/src.sources.new"
if ! cmp -s "$APTDIR/src.sources.new" "$APTDIR/src.sources"; then
    mv "$APTDIR/src.sources.new" "$APTDIR/src.sources"
    rm -f "$APTDIR/lists/"*Sources*
else
    rm -f "$APTDIR/src.sources.new"
fi
APT_OPTS="-q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$APTDIR \
-o Dir::State::Lists=$APTDIR/lists -o Dir::Cache=$APTDIR/cache"
[ "$(id -u)" -eq 0 ] && APT_OPTS="$APT_OPTS -o APT::Sandbox::User=root"

if [ "${VANTORELLE_WEB_REFRESH:-0}" = 1 ] || ! ls "$APTDIR/lists/"*Sources* >/dev/null 2>&1; then
    say "fetching the source package index"
    # shellcheck disable=SC2086
    apt-get $APT_OPTS update >&2
fi

SOURCES="libsdl2 freetype libplist sqlite3 libsdl2-ttf libsdl2-image libsdl2-mixer"
version_of() {
    # shellcheck disable=SC2086
    apt-cache $APT_OPTS showsrc --only-source "$1" | awk '/^Version:/ && !v {v = $2} END {print v}'
}
declare -A VER
VERSIONS=""
for src in $SOURCES; do
    v=$(version_of "$src")
    [ -n "$v" ] || { echo "error: no source package $src in the index" >&2; exit 1; }
    VER[$src]=$v
    VERSIONS="$VERSIONS$src $v
"
done

# --- cache key: library versions, compiler, host headers copied in, and this recipe -------
host_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }
KEY=$( {
    printf '%s' "$VERSIONS"
    echo "emscripten $(host_version emscripten) binaryen $(host_version binaryen)"
    emcc -v 2>&1 | grep -i -m 1 'clang version'
    echo "nlohmann-json3-dev $(host_version nlohmann-json3-dev)"
    cat "${BASH_SOURCE[0]}"
} | sha256sum | cut -c1-16)
PREFIX="$ROOT/$KEY"

if [ -f "$PREFIX/.complete" ]; then
    say "cache is fresh: $PREFIX"
    echo "$PREFIX"
    exit 0
fi

say "building into $PREFIX"
printf '%s' "$VERSIONS" | sed 's/^/web-libs:   /' >&2
rm -rf "$PREFIX"
WORK="$ROOT/build-$KEY"
rm -rf "$WORK"
mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig" "$WORK/logs" "$WORK/src" "$ROOT/downloads"

bg_pid=""
kill_tree() {
    local child
    for child in $(pgrep -P "$1" 2>/dev/null); do kill_tree "$child"; done
    kill "$1" 2>/dev/null || true
}
cleanup() {
    if [ -n "$bg_pid" ]; then kill_tree "$bg_pid"; fi
}
trap cleanup EXIT

# --- sources --------------------------------------------------------------------------------
for src in $SOURCES; do
    v=${VER[$src]}
    dsc="$ROOT/downloads/${src}_${v#*:}.dsc"
    if [ ! -f "$dsc" ]; then
        say "downloading source package $src $v"
        # shellcheck disable=SC2086
        (cd "$ROOT/downloads" && apt-get $APT_OPTS source --download-only "$src=$v") \
            > "$ROOT/downloads/apt-$src.log" 2>&1 || { cat "$ROOT/downloads/apt-$src.log" >&2; exit 1; }
    fi
    # apt already checked the files against the signed index; no keyring for the .dsc here.
    dpkg-source --no-check -x "$dsc" "$WORK/src/$src" > "$WORK/logs/unpack-$src.log" 2>&1 ||
        { cat "$WORK/logs/unpack-$src.log" >&2; exit 1; }
done

# --- building -------------------------------------------------------------------------------
# SDL2 and the rest share the jobs while they run side by side.
if [ "$JOBS" -ge 2 ]; then
    JOBS_A=$(( (JOBS + 1) / 2 ))
    JOBS_B=$(( JOBS / 2 ))
else
    JOBS_A=1
    JOBS_B=1
fi

run_logged() {
    local name="$1"
    shift
    local start=$SECONDS pid
    # In a background job set -e still holds inside the function; under "if" it would not.
    "$@" > "$WORK/logs/$name.log" 2>&1 &
    pid=$!
    if ! wait "$pid"; then
        echo "error: $name failed; last lines of $WORK/logs/$name.log:" >&2
        tail -n 40 "$WORK/logs/$name.log" >&2
        return 1
    fi
    say "$name done ($((SECONDS - start)) s)"
}

# Without CMAKE_FIND_ROOT_PATH, Emscripten's own stub SDL2 config (the downloading port) wins.
cmake_lib() {
    local src="$1" jobs="$2"
    shift 2
    emcmake cmake -G Ninja -S "$WORK/src/$src" -B "$WORK/build/$src" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
        -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DBUILD_SHARED_LIBS=OFF \
        "$@"
    cmake --build "$WORK/build/$src" -j "$jobs"
    cmake --install "$WORK/build/$src"
}

build_sdl2() {
    cmake_lib libsdl2 "$1" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}

build_freetype() {
    cmake_lib freetype "$1" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_plist() {
    local s="$WORK/src/libplist" b="$WORK/build/libplist" f objs=""
    mkdir -p "$b" "$PREFIX/include/plist"
    # The autotools configure step would only produce config.h; these are its answers here.
    : > "$b/config.h"
    for f in src/base64.c src/bytearray.c src/hashtable.c src/ptrarray.c src/time64.c \
             src/xplist.c src/bplist.c src/plist.c libcnary/node.c libcnary/node_list.c; do
        emcc -O2 -DNDEBUG -DHAVE_MEMMEM -DHAVE_STRPTIME -DHAVE_GMTIME_R -DHAVE_LOCALTIME_R \
            -DHAVE_TM_TM_GMTOFF -DHAVE_TM_TM_ZONE -D__LITTLE_ENDIAN__=1 \
            -I"$b" -I"$s/include" -I"$s/src" -I"$s/libcnary/include" \
            -c "$s/$f" -o "$b/$(basename "$f" .c).o"
        objs="$objs $b/$(basename "$f" .c).o"
    done
    rm -f "$PREFIX/lib/libplist-2.0.a"
    # shellcheck disable=SC2086
    emar rcs "$PREFIX/lib/libplist-2.0.a" $objs
    cp "$s/include/plist/plist.h" "$PREFIX/include/plist/"
    local version="${VER[libplist]%%-*}"
    cat > "$PREFIX/lib/pkgconfig/libplist-2.0.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libplist
Description: Property list library (C API), built for Emscripten
Version: $version
Libs: -L\${libdir} -lplist-2.0
Cflags: -I\${includedir}
EOF
    mkdir -p "$PREFIX/lib/cmake/libplist"
    cat > "$PREFIX/lib/cmake/libplist/libplist-config.cmake" <<'EOF'
get_filename_component(_libplist_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET libplist::libplist)
  add_library(libplist::libplist STATIC IMPORTED)
  set_target_properties(libplist::libplist PROPERTIES
    IMPORTED_LOCATION "${_libplist_prefix}/lib/libplist-2.0.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_libplist_prefix}/include")
endif()
set(libplist_FOUND TRUE)
EOF
    printf 'set(PACKAGE_VERSION "%s")\nif(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n  set(PACKAGE_VERSION_COMPATIBLE FALSE)\nelse()\n  set(PACKAGE_VERSION_COMPATIBLE TRUE)\nendif()\n' \
        "$version" > "$PREFIX/lib/cmake/libplist/libplist-config-version.cmake"
}

build_sqlite() {
    local s="$WORK/src/sqlite3" b="$WORK/build/sqlite3"
    mkdir -p "$b"
    # The one-file amalgamation is generated on the host (needs tclsh), then compiled with emcc.
    (cd "$b" && "$s/configure" --disable-tcl --disable-readline && make -j "$1" sqlite3.c)
    emcc -O2 -DNDEBUG -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
        -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DQS=0 -c "$b/sqlite3.c" -o "$b/sqlite3.o"
    rm -f "$PREFIX/lib/libsqlite3.a"
    emar rcs "$PREFIX/lib/libsqlite3.a" "$b/sqlite3.o"
    cp "$b/sqlite3.h" "$s/src/sqlite3ext.h" "$PREFIX/include/"
    local version="${VER[sqlite3]%%-*}"
    cat > "$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine, built for Emscripten
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
    # CMake's own FindSQLite3 module finds include/sqlite3.h and lib/libsqlite3.a under the prefix.
}

# The SDL2 satellite libraries write a .pc file only when built shared.
write_sdl_pc() {
    local name="$1" description="$2" src="$3" requires="$4" libs="$5"
    cat > "$PREFIX/lib/pkgconfig/$name.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $description, built for Emscripten
Version: ${VER[$src]%%+*}
Requires: sdl2
Requires.private: $requires
Libs: $libs
Cflags: -I\${includedir}/SDL2
EOF
}

build_ttf() {
    cmake_lib libsdl2-ttf "$1" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
    write_sdl_pc SDL2_ttf "TrueType fonts for SDL2" libsdl2-ttf freetype2 "-L\${libdir} -lSDL2_ttf"
}

build_image() {
    cmake_lib libsdl2-image "$1" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
        -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON \
        -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JXL=OFF \
        -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
        -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
        -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
    # PNG and JPEG come from the built-in stb_image here, yet the installed config would still
    # look for libpng and libjpeg.
    local f="$PREFIX/lib/cmake/SDL2_image/SDL2_imageConfig.cmake"
    sed -i -e 's/^if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED/if(FALSE AND SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED/' \
           -e 's/^if(SDL2IMAGE_JPG AND NOT SDL2IMAGE_VENDORED/if(FALSE AND SDL2IMAGE_JPG AND NOT SDL2IMAGE_VENDORED/' "$f"
    grep -q 'if(FALSE AND SDL2IMAGE_PNG' "$f"
    write_sdl_pc SDL2_image "Image loading for SDL2 (PNG, JPEG, BMP)" libsdl2-image "" "-L\${libdir} -lSDL2_image"
}

build_mixer() {
    cmake_lib libsdl2-mixer "$1" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
        -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
        -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS= \
        -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_WAVE=ON
    # By path: emcc turns "-lSDL2_mixer" into its downloading port.
    write_sdl_pc SDL2_mixer "Audio mixing for SDL2 (WAV, MP3)" libsdl2-mixer "" "\${libdir}/libSDL2_mixer.a"
}

copy_json() {
    # Header only: Debian's host package is the same code for any target.
    cp -r /usr/include/nlohmann "$PREFIX/include/"
    mkdir -p "$PREFIX/share/cmake" "$PREFIX/share/pkgconfig"
    cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
    sed "s|^prefix=.*|prefix=$PREFIX|; s|^includedir=.*|includedir=\${prefix}/include|" \
        /usr/share/pkgconfig/nlohmann_json.pc > "$PREFIX/share/pkgconfig/nlohmann_json.pc"
}

# SDL2's configure probing is long and serial: it runs beside the libraries that do not need it.
start=$SECONDS
if [ "$JOBS" -ge 2 ]; then
    run_logged sdl2 build_sdl2 "$JOBS_A" &
    bg_pid=$!
else
    run_logged sdl2 build_sdl2 1
fi
run_logged freetype build_freetype "$JOBS_B"
run_logged libplist build_plist "$JOBS_B"
run_logged sqlite3 build_sqlite "$JOBS_B"
run_logged nlohmann-json copy_json
if [ -n "$bg_pid" ]; then
    wait "$bg_pid"
    bg_pid=""
fi
run_logged sdl2-ttf build_ttf "$JOBS"
run_logged sdl2-image build_image "$JOBS"
run_logged sdl2-mixer build_mixer "$JOBS"

# For a later CMake build of anything against the prefix.
cat > "$PREFIX/toolchain.cmake" <<EOF
# Emscripten, with this prefix searched first for packages, headers and libraries.
include("$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake")
list(PREPEND CMAKE_FIND_ROOT_PATH "$PREFIX")
list(PREPEND CMAKE_PREFIX_PATH "$PREFIX")
set(ENV{PKG_CONFIG_PATH} "$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig")
set(ENV{PKG_CONFIG_LIBDIR} "$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig")
EOF
# SDL2 from source needs these JavaScript helpers that the port would otherwise add.
# shellcheck disable=SC2016
printf '%s\n' '$autoResumeAudioContext' '$dynCall' > "$PREFIX/sdl2-js-funcs.txt"
printf '%s' "$VERSIONS" > "$PREFIX/versions.txt"

rm -rf "$WORK"
touch "$PREFIX/.complete"
say "built in $((SECONDS - start)) s"
# Older prefixes from other keys are left alone: another checkout may still use them.
echo "$PREFIX"
