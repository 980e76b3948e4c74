#!/bin/sh
# Resident memory of the real game (SDL) under Xvfb with a window manager
# through a long run of matches in which both players drive, turn and fire
# all the time: every shot, bounce and hit plays a sound. F1 starts a new
# match every 20 seconds, so the game never rests in its game-over state.
# Prints the resident set size once a minute.
# Usage: scripts/memory-xvfb.sh [GAME] [MINUTES] (default build/grindlor, 10).
# Needs Xvfb, openbox, xdotool.
set -eu
cd "$(dirname "$0")/.."
# The game's demos go into a home of the run's own (GRINDLOR_ARGS=--no-record
# measures without them), removed at the end.
home=$(mktemp -d -t grindlor-measure.XXXXXX)
trap 'rm -rf "$home"' EXIT
game=${1:-build/grindlor}; minutes=${2:-10}
display=:$((50 + $$ % 20))
export DISPLAY=$display
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
sleep 1
openbox >/dev/null 2>&1 & wm=$!
sleep 0.5
# The dummy audio driver opens a device, so every sound is really played.
SDL_AUDIODRIVER=dummy HOME=$home "$game" ${GRINDLOR_ARGS:-} >/dev/null 2>&1 & pid=$!
trap 'kill $pid $wm $xvfb 2>/dev/null || true; rm -rf "$home"' EXIT
sleep 2
xdotool key space; sleep 0.3
xdotool keydown r keydown g keydown a keydown Up keydown Left keydown Return
rss() { awk '/^VmRSS/ {print $2}' /proc/$pid/status; }
echo "minute rss_kib"
echo "0 $(rss)"
minute=1
while [ "$minute" -le "$minutes" ]; do
  for _ in 1 2 3; do
    sleep 20
    xdotool key F1
  done
  echo "$minute $(rss)"
  minute=$((minute + 1))
done
xdotool keyup r keyup g keyup a keyup Up keyup Left keyup Return
grep VmHWM /proc/$pid/status
xdotool key Escape; sleep 1
