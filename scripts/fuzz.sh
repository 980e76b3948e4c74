#!/bin/sh
# Runs every fuzz target for a while with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (clang).
# Usage: scripts/fuzz.sh [--build-only] [SECONDS] [TARGET...]
# SECONDS is per target (default 180). The corpus grows in build-fuzz/corpus/;
# a finding is copied into fuzz/regressions/TARGET/ (run by ctest from then on)
# and makes the script fail. Prints how many inputs each target ran.
# With --build-only first it builds the targets and runs none (.ci/run builds
# them while the test suite runs).
set -eu
cd "$(dirname "$0")/.."
build_only=false
if [ "${1:-}" = "--build-only" ]; then
  build_only=true
  shift
fi
./scripts/install-packages.sh fuzz
seconds=${1:-180}
[ $# -gt 0 ] && shift
targets=${*:-wave bitmap palette script packet settings}
build=${FUZZ_BUILD:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGRINDLOR_FUZZ=ON -DGRINDLOR_SANITIZE=ON -DGRINDLOR_TESTS=OFF -DGRINDLOR_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
# One build of them all, so that their objects are compiled side by side.
# shellcheck disable=SC2046
cmake --build "$build" -j "$(nproc)" --target $(for t in $targets; do echo "fuzz_$t"; done) >/dev/null
$build_only && exit 0

status=0
for t in $targets; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/seeds/"$t"/* "$corpus"/
  case $t in
    wave) cp resources/*.wav "$corpus"/ ;;
    bitmap|palette) cp resources/*.bmp "$corpus"/ ;;
  esac
  log="$build/fuzz-$t.log"
  # Leak checks after every input slow the decoders down fourfold: fuzz
  # without them, then run the whole grown corpus once with them.
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" \
       >"$log" 2>&1 &&
     "$build/fuzz/fuzz_$t" -runs=0 -detect_leaks=1 -artifact_prefix="$artifacts/" "$corpus" \
       >"$log.leaks" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "fuzz_$t: ${runs:-?} inputs in ${seconds} s, no finding"
  else
    status=1
    echo "fuzz_$t: FINDING, see $log"
    for a in "$artifacts"/*; do
      [ -f "$a" ] || continue
      cp "$a" "fuzz/regressions/$t/"
      echo "  kept as fuzz/regressions/$t/$(basename "$a")"
    done
    cat "$log" "$log.leaks" 2>/dev/null | grep -A 30 -m 1 "ERROR\|runtime error\|deadly signal" || true
  fi
done
exit $status
