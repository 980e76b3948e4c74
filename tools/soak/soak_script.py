#!/usr/bin/python3
"""Random replay scripts for soak runs: both players busy driving, turning and
firing, a new match now and then, the sound and stereo switches, focus lost
and regained, surfaces lost.

    soak_script.py --seed 3 --ticks 3000 > script.txt
"""

import argparse
import random

PLAYERS = (
    {"forward": "R", "backward": "C", "left": "D", "right": "G", "fire": "A"},
    {"forward": "UP", "backward": "DOWN", "left": "LEFT", "right": "RIGHT", "fire": "RETURN"},
)


def choose_held(rng, keys):
    """One player's keys to hold for the next stretch."""
    held = set()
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
    if rng.random() < 0.65:
        held.add(keys["fire"])
    return held


def generate(seed, ticks):
    rng = random.Random(seed)
    events = []  # (slot, order, text)

    def add(slot, text):
        if slot < ticks:
            events.append((slot, len(events), text))

    # Leave the title screen: a held key, a game key, or F1.
    start = rng.randrange(0, 40)
    how = rng.choice(("SPACE", "A", "F1", "F2", "tap"))
    if how == "tap":
        # Pressed and released between two ticks: the title stays.
        add(start, "down SPACE")
        add(start, "up SPACE")
        start += rng.randrange(1, 20)
        how = "SPACE"
    add(start, "down " + how)
    add(start + rng.randrange(1, 5), "up " + how)
    begin = start + 5

    for keys in PLAYERS:
        held = set()
        slot = begin + rng.randrange(0, 10)
        while slot < ticks:
            want = choose_held(rng, keys)
            for k in sorted(held - want):
                add(slot, "up " + k)
            for k in sorted(want - held):
                add(slot, "down " + k)
            held = want
            stretch = rng.choice((rng.randrange(1, 8), rng.randrange(5, 40), rng.randrange(30, 120)))
            # Auto-repeat now and then while a key is held.
            if held and rng.random() < 0.2:
                add(slot + rng.randrange(0, stretch), "down " + rng.choice(sorted(held)))
            slot += stretch

    slot = begin
    while slot < ticks:
        slot += rng.randrange(1, 40)
        roll = rng.random()
        if roll < 0.025:
            add(slot, "down F1")
            add(slot + rng.randrange(0, 3), "up F1")
        elif roll < 0.04:
            add(slot, "down F2")
            add(slot + 1, "up F2")
        elif roll < 0.055:
            add(slot, "down F3")
            add(slot, "up F3")
        elif roll < 0.065:
            gap = rng.randrange(1, 30)
            add(slot, "deactivate")
            add(slot + gap, "activate")
        elif roll < 0.07:
            add(slot, "lose-surfaces")
        elif roll < 0.08:
            add(slot, "down SPACE")
            add(slot + rng.randrange(0, 4), "up SPACE")

    events.sort()
    return "".join("%d %s\n" % (slot, text) for slot, _, text in events)


def main():
    ap = argparse.ArgumentParser(description="Write a random replay script.")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--ticks", type=int, default=3000)
    args = ap.parse_args()
    print(generate(args.seed, args.ticks), end="")


if __name__ == "__main__":
    main()
