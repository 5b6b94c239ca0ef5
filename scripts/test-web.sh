#!/usr/bin/env bash
# The browser build's test: builds build/web/ (scripts/build-web.sh, which
# reuses its cache), then plays it in headless Chromium on loopback
# (tests/web/browser_test.py), against the leaderboard server
# (build/test/server/vorlanth-leaderboard, built when missing) on another
# loopback port. Not part of ./test: the first build of the libraries takes
# several minutes. Screenshots, the page's log and the figures (first
# frame, download size, frame times) go to build/web-test/.
#
#   scripts/test-web.sh             install what is missing, build, test
#   scripts/test-web.sh --no-build  test what build/web/ holds
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" web
if [ "${1:-}" != "--no-build" ]; then
  "$ROOT/scripts/build-web.sh"
fi
OUT="$ROOT/build/web-test"
mkdir -p "$OUT"
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# The standard library stand-ins the browser build compiles with, under node.
em++ -std=c++20 -O1 -Wall -Wextra -Werror -Wno-deprecated-experimental-coroutine -fexceptions \
  -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 -I"$ROOT/src" \
  "$ROOT/tests/web/std_compat_test.cpp" -o "$OUT/std_compat_test.js"
node "$OUT/std_compat_test.js"

# The leaderboard server, a desktop program, brought up to date (an older
# build may lack the options the test starts it with).
BOARDS="$ROOT/build/test/server/vorlanth-leaderboard"
[ -f "$ROOT/build/test/build.ninja" ] ||
  cmake -S "$ROOT" -B "$ROOT/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build/test" -j "${VORLANTH_WEB_JOBS:-4}" --target vorlanth-leaderboard >/dev/null

python3 "$ROOT/tests/web/browser_test.py" "$ROOT/build/web" "$OUT" "$BOARDS"
