#!/bin/bash
# Plays every replay in assets/replays with two builds of the game and
# compares the state dumps they leave at the end, byte for byte: a change
# that must not change play (an optimisation) leaves every dump the same.
#
#   tools/compare_replay_dumps.sh OLD_BINARY NEW_BINARY [JOBS]
#
# Prints each replay whose dumps differ (or that fails) and exits 1 if any.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_BINARY NEW_BINARY [JOBS]" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
jobs=${3:-3}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

play() {  # binary, replay file, dump
  local b scene data
  b=$(basename "$2" .input)
  scene=${b%_3star}
  data=$(mktemp -d "$work/data.XXXXXX")
  "$1" --headless --scene "$scene" --input "$2" --frames 12600 --data-dir "$data" \
    --dump "$3" >/dev/null 2>&1
}
export -f play
export work

printf '%s\n' "$src"/assets/replays/*.input | xargs -P "$jobs" -I{} bash -c '
  b=$(basename "{}" .input)
  play "$0" "{}" "$work/$b.old.json" && play "$1" "{}" "$work/$b.new.json" ||
    { echo "FAILED $b"; exit 0; }
  cmp -s "$work/$b.old.json" "$work/$b.new.json" || echo "DIFFERS $b"
' "$old" "$new" | tee "$work/report"
n=$(ls "$src"/assets/replays/*.input | wc -l)
if [ -s "$work/report" ]; then
  exit 1
fi
echo "all $n replays leave the same dump"
