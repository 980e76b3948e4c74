#!/usr/bin/python3
"""The golden demos (tests/demos) played by the rules model: each demo's keys,
from its own seed for its own slots, give the same state line in every slot
in the model as in the game (compare.py), and each demo still shows what it
is kept for.

    demos.py --replay build/grindlor-replay [--folder tests/demos]
"""

import argparse
import os
import sys

# Nothing compiled is written beside the modules: the tree may be another
# user's, or read-only.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import compare  # noqa: E402
import grindlor_model as gm  # noqa: E402
import scenarios  # noqa: E402


def game_overs(lines):
    """[(winner, healths at the first slot, most gameOverTicks)] of each game over."""
    overs, before = [], None
    for line in lines:
        if line["gameState"] == gm.STATE_GAME_OVER:
            if before != gm.STATE_GAME_OVER:
                overs.append([line["winner"], [t["health"] for t in line["tanks"]], 0])
            overs[-1][2] = max(overs[-1][2], line["gameOverTicks"])
        before = line["gameState"]
    return overs


def winners_with_banner(lines):
    """The winners of the game overs that lasted until the banner came."""
    return [winner for winner, _, ticks in game_overs(lines) if ticks > 100]


def title_left(lines):
    return next((line for line in lines if line["gameState"] == gm.STATE_PLAYING), None)


def mazes(lines):
    return sum(1 for line in lines if "maze" in line)


def inactive_in(lines, state):
    return any(not line["ran"] and line["gameState"] == state for line in lines)


def both_values(lines, field):
    return {line[field] for line in lines} == {0, 1}


def no_shell_of(lines, owner):
    return all(shell["owner"] != owner for line in lines for shell in line["shells"])


# What each demo is kept for: the model's rare branches it must take, and a
# test on the game's state lines.
SHOWS = {
    # One maze for the title left by a key; F1 builds one more in the match.
    "title_by_key": ((), lambda l: title_left(l) is not None and mazes(l) == 1),
    "title_by_f1": ((), lambda l: title_left(l) is not None and mazes(l) == 2),
    "match_player1_wins": ((), lambda l: winners_with_banner(l) == [0]),
    "match_player2_wins": ((), lambda l: winners_with_banner(l) == [1]),
    "matches_in_a_row": ((), lambda l: winners_with_banner(l) == [1, 0]),
    "double_knockout": (("last point lost",),
                        lambda l: [health for _, health, _ in game_overs(l)] == [[0, 0]]),
    "self_hits": (("own shell hit",), lambda l: winners_with_banner(l) == [0] and
                  no_shell_of(l, 0)),
    "f2_f3": ((), lambda l: both_values(l, "soundEnabled") and both_values(l, "stereoSwap")),
    "bonus_at_capacity": (("bonus at capacity 5",), lambda l: True),
    "focus_lost_in_match": ((), lambda l: inactive_in(l, gm.STATE_PLAYING)),
    "focus_lost_in_game_over": ((), lambda l: inactive_in(l, gm.STATE_GAME_OVER)),
}


def read_header(path):
    """(seed, ticks, text) of a demo; the model reads the header as comments."""
    with open(path) as f:
        text = f.read()
    fields = {}
    for line in text.splitlines()[:4]:
        words = line.split()
        if len(words) == 3 and words[0] == "#":
            fields[words[1]] = words[2]
    return int(fields["seed"]), int(fields["ticks"]), text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--replay", required=True)
    ap.add_argument("--folder", default=os.path.join(HERE, "..", "demos"))
    args = ap.parse_args()
    scenarios.REPLAY = args.replay

    names = sorted(f[:-len(".demo")] for f in os.listdir(args.folder) if f.endswith(".demo"))
    failures = []
    for name in names:
        seed, ticks, text = read_header(os.path.join(args.folder, name + ".demo"))
        seen, shows = SHOWS.get(name, ((), None))
        failure = compare.compare(args.replay, seed, ticks, text, label=name + ": ", expect=seen)
        if failure is None and shows is None:
            failure = "%s: no entry in SHOWS saying what it is kept for" % name
        elif failure is None and not shows(scenarios.game_lines(seed, ticks, text)):
            failure = "%s: no longer shows what it is kept for (see SHOWS)" % name
        if failure:
            failures.append(failure)
            print(failure)
    if failures or not names:
        print("%d of %d demos disagree" % (len(failures), len(names)))
        sys.exit(1)


if __name__ == "__main__":
    main()
