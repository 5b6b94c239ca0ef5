#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy over the engine, the game, the
# program, the tools and the leaderboard server, on the compile commands of
# the build folder given (a clang build: ./test passes build/sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/sanitize}"
jobs=$(nproc 2>/dev/null || echo 4)
log=$(mktemp)
db=$(mktemp -d)
trap 'rm -rf "$log" "$db"' EXIT
# The build's precompiled headers are left out: each file includes what it
# needs itself, and a precompiled header would tie clang-tidy to the exact
# compiler that wrote it.
sed -E -e 's# -Xclang -include-pch -Xclang [^ "]+##g' \
       -e 's# -Xclang -include -Xclang [^ "]+cmake_pch\.hxx##g' \
       -e 's# -Winvalid-pch##g' "$build/compile_commands.json" >"$db/compile_commands.json"
if ! run-clang-tidy -quiet -p "$db" -j "$jobs" "$PWD/(src|tools|server)/" >"$log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(error|warning):' >&2 || cat "$log" >&2
  echo "tidy: clang-tidy found faults" >&2
  exit 1
fi
echo "tidy: clean"
