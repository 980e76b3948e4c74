#!/bin/sh
# Builds the benchmarks and the replay tool in their own Release tree and
# prints every figure with the ratio it is judged by, then the computer's
# matches (bench/computer_bench.cpp, first matches of 100 seeds, one at a time
# so that its times are not each other's).
# Usage: scripts/bench.sh [REPETITIONS]   (default 5)
set -eu
cd "$(dirname "$0")/.."
./scripts/install-packages.sh bench
build=${BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGRINDLOR_TESTS=OFF \
  -DGRINDLOR_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target grindlor-bench grindlor-bench-seek grindlor-replay \
  grindlor-computer-bench >/dev/null
python3 bench/report.py "$build" "${1:-5}" 2>/dev/null
"$build/bench/grindlor-computer-bench" --jobs 1
