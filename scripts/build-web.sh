#!/usr/bin/env bash
# Builds the browser version of the game into build/web/: index.html and
# its config.json, the game's .js and .wasm, and the packed assets and font
# (.data).
#
# The libraries (SDL2, SDL2_image, SDL2_ttf, SDL2_mixer, FreeType, Box2D,
# SQLite) are built with emscripten from Debian's own source packages,
# fetched with `apt-get source` through a private apt configuration that
# names the same Debian mirror this machine installs from. Nothing else is
# downloaded. Sources and built libraries are kept in the cache folder
# ($VORLANTH_WEB_CACHE, default ~/.cache/vorlanth-web), so a second run only
# builds the game.
#
#   scripts/build-web.sh            build (scripts/setup.sh web first)
#   scripts/build-web.sh --deps     the libraries only
#   VORLANTH_WEB_LEADERBOARD=https://host scripts/build-web.sh
#                                   a page whose leaderboard is that server
#                                   (config.json beside the page)
#
# Serve build/web/ from any static web server, e.g.
#   python3 -m http.server -b 127.0.0.1 -d build/web 8080
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${VORLANTH_WEB_CACHE:-$HOME/.cache/vorlanth-web}"
JOBS="${VORLANTH_WEB_JOBS:-4}"
PREFIX="$CACHE/prefix"
SRC="$CACHE/src"
OUT="$ROOT/build/web"
GAME_BUILD="$ROOT/build/web-cmake"

# emscripten's JavaScript tools need Debian's node modules (node-acorn), which a
# node that is not Debian's own does not look for.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

for tool in emcc emcmake apt-get dpkg-source cmake ninja tclsh; do
  command -v "$tool" >/dev/null || {
    echo "build-web: $tool is missing; run scripts/setup.sh web" >&2
    exit 1
  }
done

# Source packages, by Debian source package name.
PACKAGES=(libsdl2 libsdl2-image libsdl2-ttf libsdl2-mixer freetype box2d sqlite3)

mkdir -p "$PREFIX" "$SRC" "$CACHE/apt/lists/partial" "$CACHE/apt/cache/archives/partial"

# A private apt configuration: deb-src lines for the mirror and suites this
# machine's own apt sources use, and nothing of the system's apt state touched.
apt_sources() {
  local uris suites
  uris=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null |
    grep -E '^https?://' | grep -v security | sort -u | head -n1)
  suites=$(apt-get indextargets --format '$(RELEASE)' 'Created-By: Packages' 2>/dev/null |
    grep -v -- '-security' | sort -u | head -n1)
  : "${uris:=http://deb.debian.org/debian/}"
  : "${suites:=bookworm}"
  echo "deb-src ${uris%/} ${suites} main"
}

fetch_sources() {
  local conf="$CACHE/apt/apt.conf"
  apt_sources >"$CACHE/apt/sources.list"
  cat >"$conf" <<EOF
Dir::Etc::SourceList "$CACHE/apt/sources.list";
Dir::Etc::SourceParts "-";
Dir::State::Lists "$CACHE/apt/lists";
Dir::Cache "$CACHE/apt/cache";
APT::Sandbox::User "root";
EOF
  local missing=()
  for p in "${PACKAGES[@]}"; do
    compgen -G "$SRC/${p}_*.dsc" >/dev/null || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "build-web: fetching Debian sources: ${missing[*]}"
  APT_CONFIG="$conf" apt-get -q update
  (cd "$SRC" && APT_CONFIG="$conf" apt-get -q source --download-only "${missing[@]}")
}

# The unpacked source folder of a package (unpacked with Debian's patches).
source_dir() {
  local dsc dir
  dsc=$(ls "$SRC/${1}"_*.dsc | sort -V | tail -n1)
  dir="$SRC/unpacked/$(basename "$dsc" .dsc)"
  if [ ! -d "$dir" ]; then
    mkdir -p "$SRC/unpacked"
    dpkg-source --no-check -x "$dsc" "$dir.tmp" >/dev/null
    mv "$dir.tmp" "$dir"
  fi
  echo "$dir"
}

# Builds one package once; the stamp names the exact source version.
build_once() {
  local pkg="$1" dir stamp
  dir=$(source_dir "$pkg")
  stamp="$PREFIX/.built-$(basename "$dir")"
  [ -f "$stamp" ] && return 0
  echo "build-web: building $(basename "$dir")"
  "build_$(echo "$pkg" | tr - _)" "$dir"
  touch "$stamp"
}

cmake_dep() {
  local dir="$1"
  shift
  rm -rf "$dir/build-web"
  emcmake cmake -S "$dir" -B "$dir/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" >"$dir/build-web.log"
  cmake --build "$dir/build-web" -j "$JOBS" >>"$dir/build-web.log"
  cmake --install "$dir/build-web" >>"$dir/build-web.log"
}

build_libsdl2() {
  cmake_dep "$1" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}
build_freetype() {
  cmake_dep "$1" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
build_libsdl2_ttf() {
  cmake_dep "$1" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
}
# SVG (nanosvg) and PNG (stb_image to read, miniz to write) are built into
# SDL2_image itself; the game needs no other format.
build_libsdl2_image() {
  cmake_dep "$1" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
    -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_SVG=ON -DSDL2IMAGE_PNG=ON
}
# The game mixes its own synthesised sounds: no codec at all.
build_libsdl2_mixer() {
  cmake_dep "$1" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON -DSDL2MIXER_CMD=OFF
}
build_box2d() {
  cmake_dep "$1" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
}
# SQLite's amalgamation (sqlite3.c) is generated from its source tree by its
# own native tools (tclsh), then compiled with emscripten.
build_sqlite3() {
  local dir="$1" b="$1/build-web"
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$dir/configure" --disable-tcl >"$b/configure.log" &&
    make -j "$JOBS" sqlite3.c >"$b/make.log")
  emcc -O2 -c "$b/sqlite3.c" -o "$b/sqlite3.o" -DSQLITE_THREADSAFE=0 \
    -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0
  mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include"
  emar rcs "$PREFIX/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$PREFIX/include/"
  local version
  version=$(cat "$dir/VERSION")
  cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
Name: SQLite
Description: SQL database engine (emscripten build)
Version: $version
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
EOF
}

fetch_sources
# FreeType before SDL2_ttf; SDL2 before the SDL2_* libraries.
for p in libsdl2 freetype libsdl2-ttf libsdl2-image libsdl2-mixer box2d sqlite3; do
  build_once "$p"
done
[ "${1:-}" = "--deps" ] && exit 0

mkdir -p "$ROOT/build"
# The game. Header-only libraries (GLM, nlohmann-json, CLI11) come from the
# Debian packages scripts/setup.sh installs; the web CMake file points at them.
emcmake cmake -S "$ROOT" -B "$GAME_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
  -DVORLANTH_WEB_PREFIX="$PREFIX" -DVORLANTH_TESTS=OFF -DVORLANTH_BENCH=OFF \
  -DVORLANTH_SERVER=OFF -DVORLANTH_PCH=OFF -DVORLANTH_WERROR=ON >"$GAME_BUILD.log" || {
  cat "$GAME_BUILD.log" >&2
  exit 1
}
cmake --build "$GAME_BUILD" -j "$JOBS" --target vorlanth

rm -rf "$OUT" && mkdir -p "$OUT"
cp "$GAME_BUILD/vorlanth.js" "$GAME_BUILD/vorlanth.wasm" "$GAME_BUILD/vorlanth.data" "$OUT/"
# The site's settings, read by the page at start (index.html): the
# leaderboard server it talks to (over HTTPS from a page served over HTTPS;
# the server must name the page's origin with --allow-origin); none: the
# device's own boards. Edit config.json where the page is served to point
# it at another server without building again.
LEADERBOARD="${VORLANTH_WEB_LEADERBOARD:-}"
SERVER_ADDRESS='^https?://[][A-Za-z0-9.:-]+/?$'  # host[:port], as the game takes it
if [ -n "$LEADERBOARD" ] && ! [[ "$LEADERBOARD" =~ $SERVER_ADDRESS ]]; then
  echo "build-web: VORLANTH_WEB_LEADERBOARD is not a server address (https://host[:port]): $LEADERBOARD" >&2
  exit 2
fi
cp "$ROOT/src/app/web/index.html" "$OUT/index.html"
if [ -n "$LEADERBOARD" ]; then
  printf '{"leaderboard": "%s"}\n' "$LEADERBOARD" >"$OUT/config.json"
else
  echo '{}' >"$OUT/config.json"
fi
cp "$ROOT/assets/art/app_icon.svg" "$OUT/icon.svg"
echo "build-web: wrote $OUT"
ls -l "$OUT"
