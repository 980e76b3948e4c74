#!/usr/bin/env python3
"""Two real games playing online under virtual X servers, one each.

The host (`grindlor --host PORT`) waits with its status line; the other
(`grindlor --join 127.0.0.1:PORT`) joins. Each side's keys go to its own X
server with xdotool: the host leaves the title and drives yellow, the one who
joined drives red and fires. Once nothing moves the two screens must show the
same picture (the status line at the foot apart, whose round trip is each
side's own). Then Esc on the one who joined ends the session on both: it
quits, the host shows "the other player left" and quits on Esc; both wrote
the same demo, which the replay tool plays with every check.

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
from run_game import Failure  # noqa: E402
from PIL import ImageChops  # noqa: E402

# The status line's box lies within the frame's last rows.
STATUS_ROWS = 40
ARENA_TOP = 32


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def frame(display, window):
    shot, _ = rg.frame_of(display.grab(), rg.frame_geometry(display, window))
    return shot


def run(args, work):
    port = free_port()
    displays = [rg.Display(work, False), rg.Display(work, False)]
    games = []
    try:
        homes = []
        for name in ("host", "join"):
            home = os.path.join(work, name)
            os.makedirs(home)
            homes.append(home)
        env = [dict(d.env, GRINDLOR_WINDOWED="1", HOME=h, XDG_STATE_HOME=os.path.join(h, "state"),
                    SDL_AUDIODRIVER="dummy") for d, h in zip(displays, homes)]
        games.append(rg.Game(args.game, env[0], work, "host", ["--host", str(port)]))
        windows = [rg.find_window(displays[0], games[0])]
        time.sleep(0.5)
        waiting = frame(displays[0], windows[0])
        waiting.save(os.path.join(args.out, "host-waiting.png"))
        games.append(rg.Game(args.game, env[1], work, "join", ["--join", f"127.0.0.1:{port}"]))
        windows.append(rg.find_window(displays[1], games[1]))
        time.sleep(1.5)
        # The title ends by either player's key; then each drives their own tank.
        rg.press(displays[0], "space")
        time.sleep(0.5)
        rg.press(displays[0], "r", hold=0.6)
        rg.press(displays[1], "Up", "Return", hold=0.5)
        rg.press(displays[1], "Left", hold=0.3)
        rg.press(displays[0], "g", hold=0.3)
        # Shells fly out; once they are gone nothing moves.
        time.sleep(6)
        shots = [frame(d, w) for d, w in zip(displays, windows)]
        for name, shot in zip(("host", "join"), shots):
            shot.save(os.path.join(args.out, f"{name}-match.png"))
        # The arena, alike on both; each screen's strip names its own tank YOU.
        top = (0, ARENA_TOP, rg.FRAME_W, rg.FRAME_H - STATUS_ROWS)
        difference = ImageChops.difference(shots[0].crop(top), shots[1].crop(top)).getbbox()
        if difference is not None:
            raise Failure(f"the two screens differ within {difference}")
        if ImageChops.difference(shots[0].crop(top), waiting.crop(top)).getbbox() is None:
            raise Failure("the match never started")
        # Esc on one side ends the session on both.
        rg.press(displays[1], "Escape")
        time.sleep(1)
        if games[1].process.poll() is None:
            frame(displays[1], windows[1]).save(os.path.join(args.out, "join-after-escape.png"))
        if games[1].wait(15) != 0:
            raise Failure(f"the one who left ended badly: {games[1].errors()}")
        time.sleep(1)
        frame(displays[0], windows[0]).save(os.path.join(args.out, "host-left.png"))
        if games[0].process.poll() is not None:
            raise Failure(f"the host ended with the other: {games[0].errors()}")
        rg.press(displays[0], "Escape")
        if games[0].wait(15) != 0:
            raise Failure(f"the host ended badly: {games[0].errors()}")
        demos = []
        for home in homes:
            folder = os.path.join(home, "state", "grindlor", "demos")
            names = sorted(n for n in os.listdir(folder) if n.endswith(".demo")) if os.path.isdir(folder) else []
            if len(names) != 1:
                raise Failure(f"{folder} holds {names}, not one demo")
            with open(os.path.join(folder, names[0])) as f:
                demos.append(f.read())
        if demos[0] != demos[1]:
            raise Failure("the two machines' demos differ")
        path = os.path.join(args.out, "session.demo")
        with open(path, "w") as f:
            f.write(demos[0])
        replayed = subprocess.run([args.replay, "--input", path, "--no-sound"], capture_output=True, text=True)
        if replayed.returncode != 0:
            raise Failure(f"the session's demo does not replay: {replayed.stderr}")
        if " down UP" not in demos[0] or " down R" not in demos[0]:
            raise Failure("the demo lacks a player's keys")
    except Failure as failure:
        raise Failure(f"{failure}\n" + "\n".join(f"{n}: {g.errors()}" for n, g in zip(("host", "join"), games)))
    finally:
        for g in games:
            if g.process.poll() is None:
                g.process.kill()
                g.process.wait()
        for d in displays:
            d.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        try:
            run(args, work)
        except Failure as failure:
            print(f"online_game: {failure}")
            return 1
    print("online_game: both screens alike, the session left on both, the same demo")
    return 0


if __name__ == "__main__":
    sys.exit(main())
