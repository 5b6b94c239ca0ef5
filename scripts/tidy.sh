#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy over the engine, the game, the
# program, the tools and the leaderboard server.
#
# It reads a clang tree of its own (build/tidy, configured, never built)
# whose engine, game and program files come in the same batches as the
# optimised test build: each batch is parsed once and the checks run once
# over the headers it shares, instead of once per file (a fifth of the
# work). Diagnostics keep the path and line of the file they are in. The
# clang build of ./test compiles every file on its own, so a file that
# leans on another's includes still fails there.
#   scripts/tidy.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/tidy}"
jobs=$(nproc 2>/dev/null || echo 4)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DVORLANTH_WERROR=ON -DVORLANTH_UNITY=ON \
      -DVORLANTH_PCH=OFF -DVORLANTH_BENCH=OFF >/dev/null
units="$PWD/$build/CMakeFiles/vl_(platform|game|app)\\.dir/Unity/"
if ! run-clang-tidy -quiet -p "$build" -j "$jobs" -checks=-bugprone-suspicious-include "$PWD/(src|tools|server)/" "$units" >"$log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(error|warning):' >&2 || cat "$log" >&2
  echo "tidy: clang-tidy found faults" >&2
  exit 1
fi
echo "tidy: clean"
