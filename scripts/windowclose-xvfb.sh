#!/bin/sh
# The real game (SDL) ended from outside, over and over, under Xvfb with
# openbox, while its music plays into SDL's dummy audio driver (so the mixer
# runs on the audio thread the whole time). Runs take turns at what the game
# is doing when the end comes: the title in full screen, the title in a
# window, a match with both players firing, and minimised (the game waiting,
# inactive):
#   - RUNS times its window destroyed by another program (xdotool windowclose,
#     as a window manager or an ending session does);
#   - then a few times its connection cut by the server (xdotool windowkill);
#   - and a few times the X server itself killed, by TERM and by KILL.
# Every run must end within 20 s with exit code 0 and exactly one line on
# standard error (the line that says why it ended); a crash, a hang or
# anything else on standard error fails the run. Prints one line a run and
# a summary; exits 1 when any run failed.
# Usage: scripts/windowclose-xvfb.sh [RUNS] [GAME] (default 40 and
# build/grindlor). The windowkill and server runs number RUNS/8 each,
# rounded up. Needs Xvfb, openbox, xdotool.
set -eu
runs=${1:-40}
game=${2:-build/grindlor}
case $runs in '' | *[!0-9]*) echo "RUNS must be a whole number, not '$runs'" >&2; exit 2 ;; esac
case $game in /*) ;; *) game=$(pwd)/$game ;; esac
if [ ! -x "$game" ]; then
  echo "no game program at $game (build it first, or name it as the second argument)" >&2
  exit 2
fi
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
others=$(( (runs + 7) / 8 ))
work=$(mktemp -d -t grindlor-windowclose.XXXXXX)
xvfb=""; wm=""; game_pid=""

stop_server() {
  for p in $game_pid $wm $xvfb; do kill "$p" 2>/dev/null || true; done
  for p in $game_pid $wm $xvfb; do wait "$p" 2>/dev/null || true; done
  xvfb=""; wm=""; game_pid=""
}
trap 'stop_server; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# A new X server with openbox on it; DISPLAY names it.
start_server() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  tries=0
  until [ -s "$work/display" ]; do
    tries=$((tries + 1)); [ $tries -le 100 ] || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
  done
  DISPLAY=:$(head -n 1 "$work/display"); export DISPLAY
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  tries=0
  until xdotool get_num_desktops >/dev/null 2>&1; do
    tries=$((tries + 1)); [ $tries -le 200 ] || { echo "openbox did not start on $DISPLAY:" >&2; cat "$work/openbox.log" >&2; exit 1; }
    sleep 0.05
  done
}

# Starts the game in the way its run number picks and waits until its
# window is shown; WINDOW names it.
start_game() {
  way=$(($1 % 4))
  windowed=""; [ $way -eq 1 ] && windowed=1
  : >"$work/stderr"
  HOME=$work XDG_CACHE_HOME=$work/.cache SDL_AUDIODRIVER=dummy GRINDLOR_WINDOWED=$windowed \
    timeout -s KILL 20 "$game" >/dev/null 2>"$work/stderr" &
  game_pid=$!
  WINDOW=""
  tries=0
  while [ -z "$WINDOW" ]; do
    tries=$((tries + 1)); [ $tries -le 200 ] || { WINDOW=none; return; }
    sleep 0.05
    WINDOW=$(xdotool search --onlyvisible --name '^Grindlor$' 2>/dev/null | tail -n 1) || true
  done
  # Somewhere in the first second of the title music or the match, which
  # varies where the audio thread is when the end comes.
  sleep "0.$(( ($(od -An -N2 -tu2 /dev/urandom) % 7) + 3 ))"
  case $way in
    2) xdotool key space; sleep 0.3; xdotool keydown a keydown Return; sleep 0.3 ;;
    3) xdotool windowminimize "$WINDOW"; sleep 0.3 ;;
  esac
}

failed=0
# Waits for the game and judges the run: exit code 0, one line on stderr.
finish() {
  what=$1
  xdotool keyup a keyup Return >/dev/null 2>&1 || true
  code=0
  wait "$game_pid" || code=$?
  game_pid=""
  lines=$(wc -l <"$work/stderr")
  verdict=ok
  if [ "$code" -ne 0 ] || [ "$lines" -ne 1 ]; then
    verdict=FAILED; failed=$((failed + 1))
  fi
  # 137 is the 20 s limit (SIGKILL), 139 a segmentation fault.
  printf '%s %s: exit %s, %s line(s) on stderr: %s\n' "$verdict" "$what" "$code" "$lines" \
    "$(head -c 300 "$work/stderr" | tr '\n' '|')"
}

start_server
i=1
while [ $i -le "$runs" ]; do
  start_game $i
  xdotool windowclose "$WINDOW" >/dev/null 2>&1 || true
  finish "windowclose $i/$runs"
  i=$((i + 1))
done
i=1
while [ $i -le "$others" ]; do
  start_game $i
  xdotool windowkill "$WINDOW" >/dev/null 2>&1 || true
  finish "windowkill $i/$others"
  i=$((i + 1))
done
stop_server
i=1
while [ $i -le "$others" ]; do
  start_server
  start_game $i
  if [ $((i % 2)) -eq 1 ]; then signal=TERM; else signal=KILL; fi
  kill -s $signal "$xvfb"
  finish "X server killed ($signal) $i/$others"
  stop_server
  i=$((i + 1))
done
total=$((runs + 2 * others))
echo "$((total - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
