#!/usr/bin/python3
"""Hand-made matches that reach the rare corners of the rules, compared with
the game slot by slot and checked against a few worked examples.

Each scenario is written slot by slot while the model plays along, so a step
can say "hold this key until the tank faces up".

    scenarios.py --replay build/grindlor-replay
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest

# Nothing compiled is written beside the modules: the tree may be another
# user's, or read-only.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import compare  # noqa: E402
import grindlor_model as gm  # noqa: E402
import planner  # noqa: E402

REPLAY = None


class Script:
    """A replay script written while the model plays it."""

    def __init__(self, seed):
        self.seed = seed
        self.session = gm.Session(seed)
        self.lines = []
        self.pending = []
        self.state = None

    def down(self, key):
        self.pending.append("down " + key)
        return self

    def up(self, key):
        self.pending.append("up " + key)
        return self

    def event(self, what):
        """An event without a key: activate, deactivate, close, lose-surfaces."""
        self.pending.append(what)
        return self

    def tick(self, count=1):
        for _ in range(count):
            slot = self.session.slot
            self.lines += ["%d %s\n" % (slot, e) for e in self.pending]
            events = [(w[0], gm.parse_key(w[1]) if len(w) > 1 else 0)
                      for w in (e.split() for e in self.pending)]
            self.pending = []
            self.state = self.session.step(events)
        return self

    def until(self, done, limit=2000):
        for _ in range(limit):
            self.tick()
            if done(self.state):
                return self
        raise AssertionError("scenario did not get there in %d slots" % limit)

    @property
    def slots(self):
        return self.session.slot

    def text(self):
        return "".join(self.lines)


def game_lines(seed, ticks, text):
    with tempfile.TemporaryDirectory(prefix="grindlor-scenario-") as folder:
        path = os.path.join(folder, "script.txt")
        with open(path, "w") as f:
            f.write(text)
        out = subprocess.run([REPLAY, "--seed", str(seed), "--ticks", str(ticks), "--input", path,
                              "--state"], check=True, capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def heading(tank, value):
    return lambda s: s["tanks"][tank]["heading"] == value


def corner_duel(seed):
    """Both tanks fire into the edge in front of them from their start
    corners: tank 0 up, tank 1 down. Tank 0's shell comes back after two
    ticks, tank 1's after one; tank 1 fires one tick later, so every pair of
    shots lands in the same tick and both tanks lose their last point
    together."""
    s = Script(seed).down("SPACE").tick().up("SPACE")
    s.down("D").down("LEFT").until(lambda st: heading(0, 0)(st) and heading(1, 8)(st))
    s.up("D").up("LEFT").down("A").tick().down("RETURN")
    s.until(lambda st: st["gameState"] == gm.STATE_GAME_OVER)
    s.up("A").up("RETURN")
    s.tick(520)  # past the count's wrap from 499 to 300
    return s


def lonely_wreck(seed):
    """Sound off, stereo unswapped, tank 0 alone shoots itself at the left
    edge: its smoke may drift left off the screen."""
    s = Script(seed).down("F1").tick().up("F1").down("F2").down("F3").tick()
    s.up("F2").up("F3").down("D").until(heading(0, 0)).up("D").down("A")
    s.until(lambda st: st["gameState"] == gm.STATE_GAME_OVER).up("A").tick(450)
    return s


def bonus_for_two(seed):
    """Both tanks drive to the cell where the second bonus of the match will
    appear and wait there side by side, 26 pixels apart: the item appears
    under both and both collect it in that very tick, heard although the
    sound is switched off. None when this seed's maze does not allow it."""
    s = Script(seed).down("SPACE").tick().up("SPACE")
    m = s.session.model
    # The first attempt comes in the next tick, the second 640 ticks later;
    # nothing else draws during play.
    saved = m.rand_state
    draws = [m.random() for _ in range(4)]
    m.rand_state = saved
    column, row = draws[2] % 20, draws[3] % 14
    s.down("F2").tick().up("F2")
    if m.maze[column][row]:
        return None
    spots = (32 * column - 17, 32 * row + 29), (32 * column + 9, 32 * row + 29)
    route0 = planner.plan(m, 0, (1, 33), spots[0], other=(601, 441))
    route1 = route0 and planner.plan(m, 1, (601, 441), spots[1], other=spots[0])
    if not route1:
        return None
    drivers = planner.Driver(0, route0), planner.Driver(1, route1)
    while s.state["frameCounter"] < 642:
        for d in drivers:
            s.pending += d.keys_for(s.state)
        s.tick()
    return s


class Scenarios(unittest.TestCase):
    def check_against_model(self, seed, script):
        failure = compare.compare(REPLAY, seed, script.slots, script.text())
        self.assertIsNone(failure, failure)
        return game_lines(seed, script.slots, script.text())

    def test_corner_duel(self):
        for seed in (11, 12):
            with self.subTest(seed=seed):
                script = corner_duel(seed)
                lines = self.check_against_model(seed, script)
                # The first shot: spawned at (15, 26) going up, bounced off the
                # top edge in the same tick, at y 32 next, then a hit.
                first = next(i for i, l in enumerate(lines)
                             if any(sh["owner"] == 0 for sh in l["shells"]))
                shell = [sh for sh in lines[first]["shells"] if sh["owner"] == 0][0]
                self.assertEqual((shell["x"], shell["y"], shell["dy"]), (15, 26, 6))
                shell = [sh for sh in lines[first + 1]["shells"] if sh["owner"] == 0][0]
                self.assertEqual(shell["y"], 32)
                self.assertEqual(lines[first + 2]["tanks"][0]["health"], 11)
                # Both die in one tick: tank 1 is handled last, player 1 wins;
                # the second explosion finds the first still sounding.
                end = next(l for l in lines if l["gameState"] == gm.STATE_GAME_OVER)
                self.assertEqual(end["winner"], 0)
                self.assertEqual([t["health"] for t in end["tanks"]], [0, 0])
                self.assertEqual(end["gameOverTicks"], 1)
                self.assertEqual([(c["buffer"], c["call"], c["pan"]) for c in end["sounds"]],
                                 [("HIT", "stop", -8781), ("HIT", "play", 9968),
                                  ("EXPLODE", "play", 9968), ("HIT", "stop", 9968),
                                  ("HIT", "play", -8781)])
                counts = [l["gameOverTicks"] for l in lines if l["gameState"] == 2]
                wrap = counts.index(499)
                self.assertEqual(counts[wrap + 1:wrap + 3], [300, 301])

    def test_bonus_for_two(self):
        seed = 4
        script = bonus_for_two(seed)
        self.assertIsNotNone(script, "seed %d no longer gives a bonus for two" % seed)
        lines = self.check_against_model(seed, script)
        spawn = lines[-1]
        self.assertEqual(spawn["frameCounter"], 642)
        self.assertEqual([t["capacity"] for t in spawn["tanks"]], [2, 2])
        self.assertEqual((spawn["bonus"]["timer"], spawn["soundEnabled"]), (0, 0))
        # The second request finds the bonus sound playing: one sound, at tank 0.
        x0 = spawn["tanks"][0]["x"]
        self.assertEqual([(c["buffer"], c["call"], c["pan"]) for c in spawn["sounds"]],
                         [("BONUS", "play", int(10000 - x0 * 0.0015625 * 20000))])

    def test_lonely_wreck(self):
        seed = 21
        script = lonely_wreck(seed)
        lines = self.check_against_model(seed, script)
        end = [l for l in lines if l["gameState"] == gm.STATE_GAME_OVER]
        self.assertEqual(end[0]["winner"], 1)
        # Nothing but the title music's stop is heard with the sound off.
        heard = {c["buffer"] for l in lines[1:] for c in l["sounds"]}
        self.assertLessEqual(heard, {"INTRO", "BONUS"})
        # The wreck at x 1 sends smoke off the left edge, where its copy
        # fails and cuts the smoke pass short (the model checks the rest).
        self.assertTrue(any(p["x"] < 0 for l in end for p in l["smoke"]))


def main():
    global REPLAY
    ap = argparse.ArgumentParser()
    ap.add_argument("--replay", required=True)
    args, rest = ap.parse_known_args()
    REPLAY = args.replay
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
