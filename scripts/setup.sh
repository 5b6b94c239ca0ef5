#!/usr/bin/env bash
# Installs the Debian packages Vorlanth needs.
#   scripts/setup.sh         what playing needs: the compiler and the
#                            libraries to build and run the game (./play)
#   scripts/setup.sh test    that, and what building and running every test,
#                            benchmark and fuzz target needs (./test)
#   scripts/setup.sh web     that of play, and what the browser build and its
#                            test need (scripts/build-web.sh, scripts/test-web.sh):
#                            emscripten, Chromium and its WebDriver
# Safe to run again: when everything is already there it does nothing.
set -euo pipefail

PLAY_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libbox2d-dev libglm-dev nlohmann-json3-dev libcli11-dev
  libsqlite3-dev libcpp-httplib-dev libssl-dev
  fonts-wqy-microhei libfontconfig-dev
)

TEST_PACKAGES=(
  git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool
  desktop-file-utils appstream
  libpqxx-dev postgresql
  clang-format clang-tidy python3
)

# The browser build compiles Debian's source packages of the libraries
# (dpkg-dev unpacks them, tcl makes SQLite's amalgamation); the header-only
# libraries and the font come from PLAY_PACKAGES.
WEB_PACKAGES=(
  emscripten dpkg-dev tcl
  chromium chromium-driver python3
)

case "${1:-play}" in
  play) PACKAGES=("${PLAY_PACKAGES[@]}") ;;
  test) PACKAGES=("${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  web) PACKAGES=("${PLAY_PACKAGES[@]}" "${WEB_PACKAGES[@]}") ;;
  *) echo "usage: scripts/setup.sh [play|test|web]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "setup: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
  fi
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
