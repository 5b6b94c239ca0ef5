#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while with its
# seed corpus (fuzz/corpus/<target>).
#   scripts/fuzz.sh                 every target, 60 s each
#   scripts/fuzz.sh 600             every target, 600 s each
#   scripts/fuzz.sh 300 fuzz_scene  one target
# Environment: FUZZ_BUILD (build dir, default build/fuzz), FUZZ_JOBS (build
# jobs, default 3), FUZZ_NOBUILD=1 to run what is built, FUZZ_PARALLEL=1 to
# run the targets at once (one process each) instead of one after another.
# Readers of nested or large input take inputs up to 200 KB (deep nesting
# and long tags need them); each target uses its dictionary from fuzz/dict.
# New inputs go to <build>/corpus/<target>, crashes to <build>/artifacts/.
# Exits non-zero when a target found a crash, a leak or a timeout.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
build="${FUZZ_BUILD:-build/fuzz}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

if [ "${FUZZ_NOBUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVORLANTH_FUZZ=ON -DVORLANTH_TESTS=OFF -DVORLANTH_BENCH=OFF >/dev/null || exit 2
  ninja -j "${FUZZ_JOBS:-3}" -C "$build" "${targets[@]}" || exit 2
fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
maxLen() {
  case "$1" in
    fuzz_scene|fuzz_scene_run|fuzz_input_script|fuzz_input_level|fuzz_prefs|fuzz_art) echo 204800 ;;
    *) echo 16384 ;;
  esac
}
dictOf() {
  case "$1" in
    fuzz_scene|fuzz_scene_run) echo fuzz/dict/scene.dict ;;
    fuzz_input_script|fuzz_input_level) echo fuzz/dict/input.dict ;;
    fuzz_art) echo fuzz/dict/svg.dict ;;
  esac
}

runOne() {
  local t="$1" work="$build/corpus/$1" art="$build/artifacts/$1/" dict
  mkdir -p "$work" "$art"
  dict="$(dictOf "$t")"
  "$build/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(maxLen "$t")" \
      ${dict:+-dict="$dict"} -print_final_stats=1 -artifact_prefix="$art" "$work" "fuzz/corpus/$t" \
      > "$build/$t.log" 2>&1
}

report() {
  local t="$1" rc="$2"
  echo "== $t: ${seconds}s"
  grep -E "^(stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)" "$build/$t.log"
  grep -E "^#[0-9]+ +DONE" "$build/$t.log" | tail -1
  if [ "$rc" -ne 0 ]; then
    echo "!! $t failed (exit $rc); see $build/$t.log and $build/artifacts/$t/"
    grep -m3 -E "ERROR:|runtime error|SUMMARY|Assertion" "$build/$t.log"
  fi
}

status=0
if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
  declare -A pids
  for t in "${targets[@]}"; do
    runOne "$t" &
    pids[$t]=$!
  done
  for t in "${targets[@]}"; do
    wait "${pids[$t]}"
    rc=$?
    report "$t" "$rc"
    [ $rc -ne 0 ] && status=1
  done
else
  for t in "${targets[@]}"; do
    runOne "$t"
    rc=$?
    report "$t" "$rc"
    [ $rc -ne 0 ] && status=1
  done
fi
exit $status
