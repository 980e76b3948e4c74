#!/usr/bin/python3
"""Finds soak seeds whose scripts reach the model's rare branches, for the
model.rare and model.no_sound tests when the scripts have changed. Runs the
model only, on several processes.

    find_rare.py --from 1000 --to 2500 --ticks 6000
"""

import argparse
import multiprocessing
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "model"))
sys.path.insert(0, HERE)

import grindlor_model  # noqa: E402
import soak_script  # noqa: E402

RARE = {"bonus collected by both", "bonus at capacity 5", "sound dropped: sndExplode",
        "sound dropped: sndBonus", "hit at health 0", "two hits on one tank in a tick"}


def branches(job):
    seed, ticks = job
    events = grindlor_model.parse_script(soak_script.generate(seed, ticks))
    session = grindlor_model.Session(seed)
    e = 0
    for _ in range(ticks):
        mine = []
        while e < len(events) and events[e][0] == session.slot:
            mine.append(events[e][1:])
            e += 1
        if session.step(mine) is None:
            break
    seen = session.model.seen
    return seed, {k: seen[k] for k in sorted(RARE) if seen[k]}, session.model.notes[:3]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--from", dest="first", type=int, default=1000)
    ap.add_argument("--to", dest="last", type=int, default=1200)
    ap.add_argument("--ticks", type=int, default=6000)
    args = ap.parse_args()
    jobs = [(seed, args.ticks) for seed in range(args.first, args.last)]
    with multiprocessing.Pool() as pool:
        for seed, rare, notes in pool.imap(branches, jobs):
            if rare or notes:
                print(seed, rare, notes, flush=True)


if __name__ == "__main__":
    main()
