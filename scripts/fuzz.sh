#!/bin/sh
# Runs every fuzz target for a while with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (clang).
# Usage: scripts/fuzz.sh [--build-only] [SECONDS] [TARGET...]
# SECONDS is per target (default 180). The corpus grows in build-fuzz/corpus/;
# a finding is copied into fuzz/regressions/TARGET/ (run by ctest from then on)
# and makes the script fail. Prints how many inputs each target ran. As many
# targets fuzz at once as there are cores (nproc), each on one.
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

# Line tables (-g1) are all a finding's report needs to name file and line.
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGRINDLOR_FUZZ=ON -DGRINDLOR_SANITIZE=ON -DGRINDLOR_TESTS=OFF -DGRINDLOR_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
# One build of them all, so that their objects are compiled side by side.
# shellcheck disable=SC2046
cmake --build "$build" -j "$(nproc)" --target $(for t in $targets; do echo "fuzz_$t"; done) >/dev/null
$build_only && exit 0

# fuzz_one TARGET: fuzzes it, writes what it found to $build/fuzz-TARGET.said
# and fails on a finding.
fuzz_one() {
  t=$1
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/seeds/"$t"/* "$corpus"/
  case $t in
    wave) cp resources/*.wav "$corpus"/ ;;
    bitmap|palette) cp resources/*.bmp "$corpus"/ ;;
  esac
  log="$build/fuzz-$t.log"
  said="$build/fuzz-$t.said"
  rm -f "$said"
  # Leak checks after every input slow the decoders down fourfold: fuzz
  # without them, then run the whole grown corpus once with them.
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" \
       >"$log" 2>&1 &&
     "$build/fuzz/fuzz_$t" -runs=0 -detect_leaks=1 -artifact_prefix="$artifacts/" "$corpus" \
       >"$log.leaks" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "fuzz_$t: ${runs:-?} inputs in ${seconds} s, no finding" >"$said"
    return 0
  fi
  {
    echo "fuzz_$t: FINDING, see $log"
    for a in "$artifacts"/*; do
      [ -f "$a" ] || continue
      cp "$a" "fuzz/regressions/$t/"
      echo "  kept as fuzz/regressions/$t/$(basename "$a")"
    done
    cat "$log" "$log.leaks" 2>/dev/null | grep -A 30 -m 1 "ERROR\|runtime error\|deadly signal" || true
  } >"$said"
  return 1
}

# Rounds of as many targets as there are cores, each said in the targets'
# order once its round is over.
status=0
cores=$(nproc)
round=""
in_round=0
for t in $targets ""; do
  if [ -n "$t" ]; then
    fuzz_one "$t" &
    eval "pid_$t=$!"
    round="$round $t"
    in_round=$((in_round + 1))
    [ "$in_round" -lt "$cores" ] && continue
  fi
  for r in $round; do
    eval "wait \$pid_$r" || status=1
    cat "$build/fuzz-$r.said" 2>/dev/null || echo "fuzz_$r: ended before it said anything"
  done
  round=""
  in_round=0
done
exit $status
