#!/usr/bin/env python3
"""Two real games online under virtual X servers; then one of them is killed.

The survivor keeps drawing while it waits for the other player: its line
changes from the round trip to the wait within 1.5 s of the kill, the wait
counts its seconds (so successive pictures differ: frames keep coming), and
at 5 s the line changes again, to the lost connection, and the game goes on
alone. A second pair: Esc on the survivor while it waits ends the game at
once.

Exit code 0 on success, 1 on a failed check. Screenshots stay in --out.
"""

import argparse
import os
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_game as rg  # noqa: E402
from run_game import Failure  # noqa: E402
from online_game import frame, free_port  # noqa: E402
from PIL import ImageChops  # noqa: E402


def differ(a, b):
    return ImageChops.difference(a, b).getbbox() is not None


def pair(args, work, name):
    """A host and a joiner, the match begun; returns (displays, windows, games)."""
    port = free_port()
    displays = [rg.Display(work, False), rg.Display(work, False)]
    games = []
    for role in ("host", "join"):
        home = os.path.join(work, f"{name}-{role}")
        os.makedirs(home)
        env = dict(displays[len(games)].env, GRINDLOR_WINDOWED="1", HOME=home,
                   XDG_STATE_HOME=os.path.join(home, "state"), SDL_AUDIODRIVER="dummy")
        where = ["--host", str(port)] if role == "host" else ["--join", f"127.0.0.1:{port}"]
        games.append(rg.Game(args.game, env, work, f"{name}-{role}", where))
        if role == "host":
            time.sleep(0.5)
    windows = [rg.find_window(d, g) for d, g in zip(displays, games)]
    time.sleep(1.5)
    rg.press(displays[0], "space")
    time.sleep(4)  # past the first seconds' note of which tank is whose
    return displays, windows, games


def close(displays, games):
    for g in games:
        if g.process.poll() is None:
            g.process.kill()
            g.process.wait()
    for d in displays:
        d.close()


def watched(args, work):
    """Killed: the survivor's pictures over the 7 s after the kill."""
    displays, windows, games = pair(args, work, "watched")
    try:
        before = frame(displays[0], windows[0])
        games[1].process.send_signal(signal.SIGKILL)
        killed = time.monotonic()
        games[1].process.wait()
        shots = []
        while time.monotonic() < killed + 7:
            shots.append((time.monotonic() - killed, frame(displays[0], windows[0])))
            time.sleep(0.2)
        if games[0].process.poll() is not None:
            raise Failure(f"the survivor ended: {games[0].errors()}")
        before.save(os.path.join(args.out, "before-kill.png"))
        for at, shot in shots:
            shot.save(os.path.join(args.out, f"after-kill-{at:04.1f}.png"))

        def at(seconds):
            return min(shots, key=lambda s: abs(s[0] - seconds))[1]

        # Within 1.5 s the line is no longer the round trip's.
        if not differ(at(1.5), before):
            raise Failure("1.5 s after the kill the picture is still the one before it")
        # The wait counts on: a picture each second unlike the one before.
        for second in (2.5, 3.5, 4.5):
            if not differ(at(second), at(second - 1)):
                raise Failure(f"the picture at {second - 1} s and {second} s after the kill is the same")
        # From 5 s the connection is lost: the wait's line is gone.
        lost = at(6.5)
        if not any(differ(lost, shot) for t, shot in shots if 1.5 < t < 4.8):
            raise Failure("the picture 6.5 s after the kill is one of the wait's")
        changes = sum(differ(a[1], b[1]) for a, b in zip(shots, shots[1:]) if 0 < a[0] < 5)
        print(f"online_lost: {changes} of {len(shots)} successive pictures differ in the first 5 s")
    except Failure as failure:
        raise Failure(f"{failure}\nhost: {games[0].errors()}")
    finally:
        close(displays, games)


def escaped(args, work):
    """Killed, then Esc on the survivor while it waits: the game quits."""
    displays, windows, games = pair(args, work, "escaped")
    try:
        games[1].process.send_signal(signal.SIGKILL)
        games[1].process.wait()
        time.sleep(2)
        if games[0].process.poll() is not None:
            raise Failure(f"the survivor ended before Esc: {games[0].errors()}")
        rg.press(displays[0], "Escape")
        if games[0].wait(3) != 0:
            raise Failure(f"Esc while waiting ended the game badly: {games[0].errors()}")
    except Failure as failure:
        raise Failure(f"{failure}\nhost: {games[0].errors()}")
    finally:
        close(displays, games)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        try:
            watched(args, work)
            escaped(args, work)
        except Failure as failure:
            print(f"online_lost: {failure}")
            return 1
    print("online_lost: the survivor drew on while it waited, lost the connection at 5 s, "
          "and Esc while waiting quit")
    return 0


if __name__ == "__main__":
    sys.exit(main())
