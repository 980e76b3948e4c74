#!/bin/sh
# CPU used by the real game (SDL) under Xvfb with a window manager while a
# match runs: both players drive, turn and fire. Sound goes to a null file at
# the real rate. Usage: scripts/cpu-xvfb.sh [GAME] [SECONDS] [SCREEN]
# (default build/grindlor, 10 s, 1920x1080x24). Needs Xvfb, openbox, xdotool.
# The game draws into the window's own pixels here (there is no graphics
# card); SDL_RENDER_DRIVER=opengl or software in the environment measures
# the texture way of presenting instead.
set -eu
cd "$(dirname "$0")/.."
# The game's demos go into a home of the run's own (GRINDLOR_ARGS=--no-record
# measures without them), removed at the end.
home=$(mktemp -d -t grindlor-measure.XXXXXX)
trap 'rm -rf "$home"' EXIT
game=${1:-build/grindlor}; seconds=${2:-10}; size=${3:-1920x1080x24}
display=:$((70 + $$ % 20))
export DISPLAY=$display
Xvfb "$display" -screen 0 "$size" -nolisten tcp >/dev/null 2>&1 & xvfb=$!
sleep 1
openbox >/dev/null 2>&1 & wm=$!
sleep 0.5
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null HOME=$home "$game" ${GRINDLOR_ARGS:-} >/dev/null 2>&1 & pid=$!
sleep 2
xdotool key space; sleep 0.3
xdotool keydown r keydown g keydown a keydown Up keydown Left keydown Return
sleep 1
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' /proc/$pid/stat; }
a=$(cpu); t0=$(date +%s.%N)
sleep "$seconds"
b=$(cpu); t1=$(date +%s.%N)
xdotool keyup r keyup g keyup a keyup Up keyup Left keyup Return
python3 -c "print(f'game CPU over {float($t1)-float($t0):.1f} s of a match: {100*($b-$a)/$ticks/(float($t1)-float($t0)):.1f} % of one core')"
grep VmHWM /proc/$pid/status
xdotool key Escape; sleep 1
kill $pid 2>/dev/null || true; kill $wm $xvfb 2>/dev/null || true
