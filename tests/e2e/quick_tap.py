#!/usr/bin/env python3
"""Quick taps on the real game under a virtual X server: keys pressed and
released back to back (xdotool's own taps, well inside one slot), as many
laptop keyboards send them.

    quick_tap.py --game build/grindlor --replay build/grindlor-replay

A tap of Space leaves the title and a tap of A fires; the run's demo has
each release a slot after its press, and plays again in step in the replay
tool, whose states show the match begun and the shell in flight.

Exit code 0 on success, 1 on a failed check, 77 (skipped) when Xvfb or
xdotool is missing.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_game import SKIP, Display, Failure, Game, check, demos_in, find_window  # noqa: E402

STATE_PLAYING = 0


def tapped_run(args, work):
    display = Display(work, window_manager=False)
    try:
        env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work, GRINDLOR_WINDOWED="1")
        game = Game(args.game, env, work, "game")
        find_window(display, game)
        time.sleep(0.5)  # the focus, after the window
        display.xdotool("key", "--delay", "0", "space")
        time.sleep(0.5)
        display.xdotool("key", "--delay", "0", "a")
        time.sleep(0.5)
        display.xdotool("keydown", "Escape")
        time.sleep(0.1)
        display.xdotool("keyup", "Escape")
        code = game.wait(10)
        check(code == 0, f"the game ends on Escape with exit 0 ({code}: {game.errors()})")
    finally:
        display.close()

    demos = demos_in(work)
    check(len(demos) == 1, f"the run was recorded ({demos})")
    events = [line.split() for line in open(demos[0]) if not line.startswith("#")]
    for key in ("SPACE", "A"):
        downs = [int(e[0]) for e in events if e[1:] == ["down", key]]
        ups = [int(e[0]) for e in events if e[1:] == ["up", key]]
        check(len(downs) == 1 and len(ups) == 1 and ups[0] == downs[0] + 1,
              f"the tap of {key} went down in one slot and up in the next "
              f"(down {downs}, up {ups})")

    result = subprocess.run([args.replay, "--input", demos[0], "--state", "--no-sound"],
                            capture_output=True, text=True, timeout=120)
    check(result.returncode == 0 and result.stderr == "",
          f"the demo replays in step (exit {result.returncode}: {result.stderr.strip()})")
    states = [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]
    check(states and states[-1]["gameState"] == STATE_PLAYING,
          "the tap of Space left the title")
    check(any(s["tanks"][0]["inFlight"] > 0 for s in states),
          "the tap of A fired a shell")
    print("ok: a tap of Space leaves the title and a tap of A fires; the demo replays in step")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--replay", required=True)
    args = parser.parse_args()
    args.game, args.replay = os.path.abspath(args.game), os.path.abspath(args.replay)
    if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
        print("skipped: Xvfb or xdotool is missing")
        return SKIP
    work = tempfile.mkdtemp(prefix="grindlor-quick-tap-")
    os.environ.pop("XDG_STATE_HOME", None)
    try:
        tapped_run(args, work)
    except Failure as failure:
        print("FAILED:", failure)
        path = os.path.join(work, "game.stderr")
        if os.path.exists(path):
            print(open(path, errors="replace").read()[-2000:])
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
