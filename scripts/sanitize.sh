#!/bin/sh
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: scripts/sanitize.sh [--build-only] [CTEST ARGUMENTS...]
# --build-only builds the tree and runs nothing: .ci/run builds it while the
# plain suite runs and runs it afterwards.
set -eu
cd "$(dirname "$0")/.."
build_only=false
if [ "${1:-}" = "--build-only" ]; then
  build_only=true
  shift
fi
./scripts/install-packages.sh sanitize
build=${ASAN_BUILD:-build-asan}
jobs=$(nproc)
# Line tables (-g1) are all a report needs to name file and line of every
# frame, inlined ones too; without the rest of the debugging information the
# build takes about a fifth less CPU.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRINDLOR_SANITIZE=ON \
  -DGRINDLOR_TESTS=ON -DGRINDLOR_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$build" -j "$jobs"
$build_only && exit 0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0
status=0
# The smoke test of the Windows build runs no code of this tree: left out.
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$build" --output-on-failure -j "$jobs" \
  -E '^(e2e|wine)' "$@" || status=1
# The end-to-end tests run the real game on SDL, whose display drivers are
# loaded and unloaded at run time and leave blocks behind that no stack can
# name; memory errors are still caught there, leaks only everywhere else.
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$build" --output-on-failure -j "$jobs" -R '^e2e' "$@" ||
  status=1
exit $status
