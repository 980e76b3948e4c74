#!/usr/bin/python3
"""Random replay scripts for soak runs: both players busy driving, turning and
firing, a new match now and then, the sound and stereo switches, focus lost
and regained, surfaces lost, keys repeating.

The players are piloted: a script is written slot by slot while the rules
model (tests/model) plays along, so that a player can head for the bonus item
or the other tank, aim, and give up and wander when a wall is in the way. The
model only steers the choice of keys; the script is plain input and any
program can be run on it.

    soak_script.py --seed 3 --ticks 3000 > script.txt
"""

import argparse
import math
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "model"))

import grindlor_model  # noqa: E402

PLAYERS = (
    {"forward": "R", "backward": "C", "left": "D", "right": "G", "fire": "A"},
    {"forward": "UP", "backward": "DOWN", "left": "LEFT", "right": "RIGHT", "fire": "RETURN"},
)


def heading_towards(dx, dy):
    """The heading (0 up, clockwise in sixteenths) that points along (dx, dy)."""
    return int(round(math.atan2(dx, -dy) / (2 * math.pi / 16))) % 16


class Pilot:
    """One player's hands."""

    def __init__(self, rng, index, gather):
        self.rng, self.index, self.keys = rng, index, PLAYERS[index]
        # Gatherers hardly fire and go for the bonus: long matches, high capacity.
        self.gather = gather
        self.held = set()
        self.mode, self.until = "wander", 0
        self.last_pos, self.still = None, 0

    def wander_keys(self):
        rng, keys, held = self.rng, self.keys, set()
        drive = rng.choices(("", "forward", "backward", "both"), (3, 6, 2, 0.4))[0]
        if drive == "both":
            held |= {keys["forward"], keys["backward"]}
        elif drive:
            held.add(keys[drive])
        turn = rng.choices(("", "left", "right", "both"), (5, 2, 2, 0.3))[0]
        if turn == "both":
            held |= {keys["left"], keys["right"]}
        elif turn:
            held.add(keys[turn])
        if rng.random() < (0.02 if self.gather else 0.6):
            held.add(keys["fire"])
        return held

    def seek_keys(self, tank, target, enemy):
        keys, held = self.keys, set()
        dx, dy = target[0] - tank["x"], target[1] - tank["y"]
        want = heading_towards(dx, dy)
        turn = (want - tank["heading"]) % 16
        if turn:
            held.add(keys["right"] if turn < 8 else keys["left"])
        if turn in (0, 1, 15) or self.rng.random() < 0.3:
            held.add(keys["forward"])
        aim = heading_towards(enemy["x"] - tank["x"], enemy["y"] - tank["y"])
        if self.gather:
            pass
        elif (aim - tank["heading"]) % 16 in (0, 1, 15) or self.rng.random() < 0.1:
            held.add(keys["fire"])
        return held

    def decide(self, slot, line):
        """The keys to hold from this slot on."""
        rng = self.rng
        tank, enemy = line["tanks"][self.index], line["tanks"][1 - self.index]
        pos = (tank["x"], tank["y"])
        self.still = self.still + 1 if pos == self.last_pos else 0
        self.last_pos = pos
        if self.mode == "seek" and self.still > 6 and rng.random() < 0.3:
            self.mode, self.until = "wander", slot + rng.randrange(10, 80)
        if slot >= self.until:
            self.mode = rng.choices(("wander", "seek"), (1, 4) if self.gather else (2, 3))[0]
            self.until = slot + rng.randrange(20, 200)
            self.wander = self.wander_keys()
        if self.mode == "wander":
            if rng.random() < 0.03:
                self.wander = self.wander_keys()
            return self.wander
        bonus = line["bonus"]
        if bonus["timer"] > 0:
            target = (32 * bonus["column"] - 4, 32 * bonus["row"] + 28)
        elif self.gather:
            return self.wander
        else:
            target = (enemy["x"], enemy["y"])
        return self.seek_keys(tank, target, enemy)


def generate(seed, ticks):
    rng = random.Random(seed)
    session = grindlor_model.Session(seed)
    gather = rng.random() < 0.3
    pilots = [Pilot(rng, 0, gather), Pilot(rng, 1, gather)]
    later = {}  # slot -> events decided earlier
    out = []

    def at(slot, text):
        later.setdefault(slot, []).append(text)

    # Leave the title screen: a held key, a game key, F1 or F2.
    start = rng.randrange(0, 40)
    how = rng.choice(("SPACE", "A", "F1", "F2", "tap"))
    if how == "tap":
        # Pressed and released between two ticks: the title stays.
        at(start, "down SPACE")
        at(start, "up SPACE")
        start += rng.randrange(1, 20)
        how = "SPACE"
    at(start, "down " + how)
    at(start + rng.randrange(1, 5), "up " + how)

    line = None
    over_since = None
    for slot in range(ticks):
        events = later.pop(slot, [])
        if line is not None and line["gameState"] != grindlor_model.STATE_TITLE:
            for p in pilots:
                want = p.decide(slot, line)
                events += ["up " + k for k in sorted(p.held - want)]
                events += ["down " + k for k in sorted(want - p.held)]
                if p.held and rng.random() < 0.01:
                    events.append("down " + rng.choice(sorted(p.held)))  # auto-repeat
                p.held = set(want)
            if line["gameState"] == grindlor_model.STATE_GAME_OVER:
                over_since = slot if over_since is None else over_since
                # Watch the wreck burn for a while, sometimes past the banner's rest.
                if rng.random() < 0.004 or slot - over_since > 700:
                    at(slot + 1, "down F1")
                    at(slot + 1 + rng.randrange(0, 3), "up F1")
                    over_since = -10 ** 9
            else:
                over_since = None
            roll = rng.random()
            if roll < 0.0006:
                at(slot, "down F1")
                at(slot + rng.randrange(0, 3), "up F1")
            elif roll < 0.0012:
                at(slot, "down F2")
                at(slot + 1, "up F2")
            elif roll < 0.0018:
                at(slot, "down F3")
                at(slot, "up F3")
            elif roll < 0.0022:
                at(slot, "deactivate")
                at(slot + rng.randrange(1, 30), "activate")
            elif roll < 0.0025:
                at(slot, "lose-surfaces")
            elif roll < 0.003:
                key = rng.choice(("SPACE", "0x5A", "0x70"))  # 0x70 is F1 again
                at(slot, "down " + key)
                if rng.random() < 0.3:
                    at(slot + 1, "down " + key)  # auto-repeat
                at(slot + rng.randrange(1, 4), "up " + key)
            elif roll < 0.00305 and slot > ticks * 0.9:
                at(slot, rng.choice(("down ESCAPE", "close")))
            events += later.pop(slot, [])
        out += ["%d %s\n" % (slot, e) for e in events]
        parsed = [(w[0], grindlor_model.parse_key(w[1]) if len(w) > 1 else 0)
                  for w in (e.split() for e in events)]
        line = session.step(parsed)
        if line is None:
            break
    return "".join(out)


def main():
    ap = argparse.ArgumentParser(description="Write a random replay script.")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--ticks", type=int, default=3000)
    args = ap.parse_args()
    print(generate(args.seed, args.ticks), end="")


if __name__ == "__main__":
    main()
