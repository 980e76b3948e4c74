#!/usr/bin/env python3
"""Soak run: generated keyboard input for the replay tool, and a check of the
invariants that must hold after every tick.

    tools/soak/soak.py [--ticks N] [--seed N] [--replay PATH] [--script-out FILE]
                       [--write-script-only FILE]

Both players keep driving, turning and firing; now and then F1 starts a new
match, F2 and F3 flip the sound switches. After every slot the state line of
the replay tool is checked:

  - each tank's inFlight equals the number of its shells in flight
  - tanks within 0..601 x 32..441, shells within 0..627 x 0..467
  - health 0..12, capacity 1..5
  - every maze cell 0 or 1; after each new maze the two start corners are
    floor and joined by a staircase of floor cells (right and down steps)

Prints the peak memory of the replay tool (its maximum resident set, which
includes the whole script it holds) and its resident memory at ticks along
the way, and exits 1 on the first broken invariant (with the slot and the
line), 0 otherwise."""
import argparse
import json
import os
import resource
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

P1_KEYS = ["R", "C", "D", "G"]          # forward, backward, left, right
P2_KEYS = ["UP", "DOWN", "LEFT", "RIGHT"]


class Lcg:
    """The script's own generator, so a seed always gives the same input."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self, n):
        self.state = (self.state * 1103515245 + 12345) & 0xFFFFFFFF
        return (self.state >> 8) % n


def generate(ticks, seed):
    """Yields script lines for `ticks` slots."""
    rng = Lcg(seed)
    yield "0 down SPACE"
    yield "1 up SPACE"
    held = set()
    fire_held = {"A": False, "RETURN": False}
    pending_up = []
    for slot in range(2, ticks):
        for key in pending_up:
            yield f"{slot} up {key}"
        pending_up = []
        for keys in (P1_KEYS, P2_KEYS):
            if rng.next(12) == 0:  # a new way to drive: release one, hold another
                for key in keys:
                    if key in held and rng.next(2) == 0:
                        held.discard(key)
                        yield f"{slot} up {key}"
                key = keys[rng.next(4)]
                if key not in held:
                    held.add(key)
                    yield f"{slot} down {key}"
        for key in fire_held:
            if rng.next(9) == 0:
                fire_held[key] = not fire_held[key]
                yield f"{slot} {'down' if fire_held[key] else 'up'} {key}"
        roll = rng.next(3000)
        if roll == 0:
            yield f"{slot} down F1"
            pending_up.append("F1")
        elif roll == 1:
            yield f"{slot} down F2"
            pending_up.append("F2")
        elif roll == 2:
            yield f"{slot} down F3"
            pending_up.append("F3")


def staircase(rows):
    """Whether floor cells join (0, 0) to (19, 13) by right and down steps."""
    reach = [[False] * 20 for _ in range(14)]
    for r in range(14):
        for c in range(20):
            if rows[r][c] != "0":
                continue
            reach[r][c] = (r == 0 and c == 0) or (r > 0 and reach[r - 1][c]) or \
                (c > 0 and reach[r][c - 1])
    return reach[13][19]


def check(state):
    """The first broken invariant of one state line, or None."""
    shells = state["shells"]
    for i, tank in enumerate(state["tanks"]):
        own = sum(1 for s in shells if s["owner"] == i)
        if tank["inFlight"] != own:
            return f"tank {i} inFlight {tank['inFlight']} but {own} shells in flight"
        if not (0 <= tank["x"] <= 601 and 32 <= tank["y"] <= 441):
            return f"tank {i} at ({tank['x']}, {tank['y']})"
        if not 0 <= tank["health"] <= 12:
            return f"tank {i} health {tank['health']}"
        if not 1 <= tank["capacity"] <= 5:
            return f"tank {i} capacity {tank['capacity']}"
    for s in shells:
        if not (0 <= s["x"] <= 627 and 0 <= s["y"] <= 467):
            return f"shell {s['slot']} at ({s['x']}, {s['y']})"
        if s["owner"] not in (0, 1):
            return f"shell {s['slot']} owner {s['owner']}"
    rows = state.get("maze")
    if rows is not None:
        if len(rows) != 14 or any(len(r) != 20 or set(r) - {"0", "1"} for r in rows):
            return "maze cells other than 0 and 1"
        if rows[0][0] != "0" or rows[13][19] != "0" or not staircase(rows):
            return "start corners not joined by a free staircase"
    return None


def resident_kib(pid):
    """The process's resident memory now, from /proc (None where there is none)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ticks", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=20240501)
    parser.add_argument("--replay", default=os.path.join(ROOT, "build", "grindlor-replay"))
    parser.add_argument("--script-out", help="also write the generated script here")
    parser.add_argument("--write-script-only", metavar="FILE",
                        help="write the generated script and run nothing")
    args = parser.parse_args()

    script = "\n".join(generate(args.ticks, args.seed)) + "\n"
    for path in (args.script_out, args.write_script_only):
        if path:
            with open(path, "w") as f:
                f.write(script)
    if args.write_script_only:
        return 0

    command = [args.replay, "--seed", str(args.seed), "--ticks", str(args.ticks),
               "--state", "--input", "-"]
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            bufsize=1 << 20)
    # The whole script first: the tool reads all of it before the first tick.
    proc.stdin.write(script.encode())
    proc.stdin.close()

    lines = matches = games_over = 0
    failure = None
    resident = {}  # tick -> resident KiB, sampled as the run goes
    for raw in proc.stdout:
        lines += 1
        if lines in (1000, 10_000, 100_000) or lines % 250_000 == 0 or lines == args.ticks:
            resident[lines] = resident_kib(proc.pid)
        state = json.loads(raw)
        if "maze" in state:
            matches += 1
        if state["gameState"] == 2 and state["gameOverTicks"] == 1:
            games_over += 1
        failure = check(state)
        if failure:
            failure = f"slot {state['slot']}: {failure}\n{raw.decode().strip()}"
            break
    if failure:
        proc.kill()
    proc.wait()
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss

    print(f"soak: {lines} ticks checked, {matches} mazes, {games_over} matches won, "
          f"replay peak memory {peak_kib} KiB")
    # By the last lines the tool may already have ended, leaving nothing to read.
    print("soak: resident KiB at tick " +
          ", ".join(f"{tick}: {kib}" for tick, kib in sorted(resident.items())
                    if kib is not None))
    if failure:
        print("soak: invariant broken at " + failure, file=sys.stderr)
        return 1
    if proc.returncode != 0:
        print(f"soak: replay tool exited with {proc.returncode}", file=sys.stderr)
        return 1
    if lines != args.ticks:
        print(f"soak: {lines} state lines for {args.ticks} ticks", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
