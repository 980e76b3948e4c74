#!/usr/bin/env python3
"""Joining an online game that nobody hosts, in the real game's window.

`grindlor --join 127.0.0.1:PORT` with nothing listening on PORT: the window
must open at once with the title picture and the "joining" panel over it;
once the join gives up (standard error says so) the screen must show the
failure's panel, taller by its words, within a second. Enter tries again
(the joining panel is back), and at the second failure Esc turns the run
into a local game: the panel goes, the title stays, and Esc then ends the
game with exit code 0 and a demo that replays with every check. The run has
--no-menu, so that the local game's title and Esc are the game's own.

Exit code 0 on success, 1 on a failed check. Screenshots stay in --out.
"""

import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_game as rg  # noqa: E402
from run_game import Failure, check  # noqa: E402

# The gold rim of what the backend draws over the picture, and where a
# panel in the middle may lie: below the title's logo, above its dedication.
RIM = (176, 132, 40)
PANEL_AREA = (0, 100, rg.FRAME_W, 330)
# The dedication: part of the title picture that no panel covers.
DEDICATION = (97, 336, 431, 369)
# How soon a failure known must be on the screen.
SHOWN_WITHIN = 1.0


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def panel_height(frame):
    """The height of the panel's rim in the middle of the frame; 0 for none."""
    region = frame.crop(PANEL_AREA)
    rows = [y for y in range(region.height)
            if any(region.getpixel((x, y)) == RIM for x in range(0, region.width, 2))]
    return rows[-1] - rows[0] + 1 if rows else 0


def wait_for_failure(game, count, timeout):
    """Waits for the count-th failure line on standard error; the time it came."""
    def probe():
        if game.process.poll() is not None:
            raise Failure(f"the game ended ({game.process.returncode}): {game.errors()}")
        return game.errors().count("could not join") >= count
    rg.wait_for(f"join failure {count}", probe, timeout)
    return time.monotonic()


def run(args, work):
    port = free_port()
    display = rg.Display(work, False)
    art = rg.Artwork(args.resources)
    game = None
    try:
        env = dict(display.env, GRINDLOR_WINDOWED="1", HOME=work,
                   XDG_STATE_HOME=os.path.join(work, "state"), SDL_AUDIODRIVER="dummy")
        started = time.monotonic()
        game = rg.Game(args.game, env, work, "join", ["--no-menu", "--join", f"127.0.0.1:{port}"])
        window = rg.find_window(display, game)
        geometry = rg.frame_geometry(display, window)

        def frame(name):
            shot = rg.frame_of(display.grab(), geometry)[0]
            shot.save(os.path.join(args.out, name + ".png"))
            return shot

        joining = frame("joining")
        check("could not join" not in game.errors(),
              "the window is there before the join gives up "
              f"({time.monotonic() - started:.1f} s after the start)")
        joining_height = panel_height(joining)
        check(joining_height > 0, "the joining panel is over the picture")
        if art.title is not None:
            check(rg.region_matches(joining, art.title, DEDICATION),
                  "the title picture is around the panel")

        known = wait_for_failure(game, 1, 30)
        failed = frame("join-failed")
        shown = time.monotonic() - known
        failed_height = panel_height(failed)
        check(shown < SHOWN_WITHIN and failed_height > joining_height,
              f"the failure's panel ({failed_height} rows, the joining one {joining_height}) "
              f"is on the screen {shown:.2f} s after the failure is known")
        print(f"the join gave up {known - started:.1f} s after the start")

        rg.press(display, "Return")
        rg.wait_for("the joining panel again",
                    lambda: panel_height(rg.frame_of(display.grab(), geometry)[0]) == joining_height, 5)
        wait_for_failure(game, 2, 30)
        time.sleep(0.3)
        frame("join-failed-again")

        rg.press(display, "Escape")
        rg.wait_for("the panel to go",
                    lambda: panel_height(rg.frame_of(display.grab(), geometry)[0]) == 0, 5)
        time.sleep(1)
        local = frame("local-title")
        check(game.process.poll() is None, "Esc at the failure does not end the program")
        if art.title is not None:
            check(rg.region_matches(local, art.title, DEDICATION),
                  "Esc at the failure leads to the title of a local game")
        rg.press(display, "Escape")
        code = game.wait(15)
        check(code == 0, f"the local game ends with exit code 0 (got {code}): {game.errors()}")
        folder = os.path.join(work, "state", "grindlor", "demos")
        names = sorted(n for n in os.listdir(folder) if n.endswith(".demo")) if os.path.isdir(folder) else []
        check(len(names) == 1, f"the local game is recorded ({names})")
        replayed = subprocess.run([args.replay, "--input", os.path.join(folder, names[0]), "--no-sound"],
                                  capture_output=True, text=True)
        check(replayed.returncode == 0, f"its demo replays with every check: {replayed.stderr}")
    except Failure as failure:
        raise Failure(f"{failure}\n{game.errors() if game else ''}")
    finally:
        if game is not None and game.process.poll() is None:
            game.process.kill()
            game.process.wait()
        display.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        try:
            run(args, work)
        except Failure as failure:
            print(f"online_lobby: {failure}")
            return 1
    print("online_lobby: the window at once, each failure on it, Enter tries again, "
          "Esc plays here")
    return 0


if __name__ == "__main__":
    sys.exit(main())
