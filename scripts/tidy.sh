#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy over the engine, the game, the
# program, the tools and the leaderboard server, on the compile commands of
# the build folder given (a clang build: ./test passes build/sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/sanitize}"
jobs=$(nproc 2>/dev/null || echo 4)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! run-clang-tidy -quiet -p "$build" -j "$jobs" "$PWD/(src|tools|server)/" >"$log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(error|warning):' >&2 || cat "$log" >&2
  echo "tidy: clang-tidy found faults" >&2
  exit 1
fi
echo "tidy: clean"
