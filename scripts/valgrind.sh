#!/bin/sh
# A replay of generated play (both players busy, F1 now and then) under
# valgrind's memcheck: fails on any error and on any leak.
# Usage: scripts/valgrind.sh [TICKS]   (default 20000; uses build/)
set -eu
cd "$(dirname "$0")/.."
./scripts/install-packages.sh valgrind
ticks=${1:-20000}
build=${BUILD:-build}
script=$(mktemp)
trap 'rm -f "$script"' EXIT
tools/soak/soak.py --ticks "$ticks" --seed 7 --write-script-only "$script"
# "Still reachable" is not a leak: the standard library keeps the stream
# buffers that sync_with_stdio(false) made until the process ends.
# VALGRIND_FLAGS=--track-origins=yes helps when an error shows up.
# shellcheck disable=SC2086
valgrind --quiet --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
  ${VALGRIND_FLAGS:-} \
  "$build/grindlor-replay" --seed 7 --ticks "$ticks" --input "$script" >/dev/null
echo "valgrind: $ticks ticks, no errors, no leaks"
