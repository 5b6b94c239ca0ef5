#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while with its
# seed corpus (fuzz/corpus/<target>).
#   scripts/fuzz.sh                 every target, 60 s each
#   scripts/fuzz.sh 600             every target, 600 s each
#   scripts/fuzz.sh 300 fuzz_scene  one target
# Environment: FUZZ_BUILD (build dir, default build/fuzz), FUZZ_JOBS (build
# jobs, default 3), FUZZ_NOBUILD=1 to run what is built.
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
status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  art="$build/artifacts/$t/"
  mkdir -p "$work" "$art"
  echo "== $t: ${seconds}s"
  "$build/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$art" "$work" "fuzz/corpus/$t" \
      > "$build/$t.log" 2>&1
  rc=$?
  grep -E "^(stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)" "$build/$t.log"
  if [ $rc -ne 0 ]; then
    status=1
    echo "!! $t failed (exit $rc); see $build/$t.log and $art"
    grep -m3 -E "ERROR:|runtime error|SUMMARY" "$build/$t.log"
  fi
done
exit $status
