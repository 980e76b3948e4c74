#!/usr/bin/python3
"""Runs the game (grindlor-replay --state) and the model on the same seed and
script and compares every slot's state line.

    compare.py --replay build/grindlor-replay --seeds 1,2,3 --ticks 3000
    compare.py --replay build/grindlor-replay --seed 7 --ticks 500 --input s.txt

Without --input each seed gets a random script (tools/soak). With --soak-env,
GRINDLOR_SOAK_TICKS and GRINDLOR_SOAK_SEEDS (a count of seeds from 1) make the
run longer. On a mismatch the script is kept and the first differing slot is
shown, field by field.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

# Nothing compiled is written beside the modules: the tree may be another
# user's, or read-only.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "soak"))

import grindlor_model  # noqa: E402
import soak_script  # noqa: E402


def differences(expected, actual, path=""):
    """Human-readable differences between two JSON values."""
    if isinstance(expected, dict) and isinstance(actual, dict):
        out = []
        for key in list(expected) + [k for k in actual if k not in expected]:
            if key not in actual:
                out.append("%s.%s: model %s, game missing" % (path, key, json.dumps(expected[key])))
            elif key not in expected:
                out.append("%s.%s: game %s, model missing" % (path, key, json.dumps(actual[key])))
            else:
                out += differences(expected[key], actual[key], "%s.%s" % (path, key))
        return out
    if isinstance(expected, list) and isinstance(actual, list) and len(expected) == len(actual):
        out = []
        for i, (e, a) in enumerate(zip(expected, actual)):
            out += differences(e, a, "%s[%d]" % (path, i))
        return out
    if expected != actual:
        return ["%s: model %s, game %s" % (path, json.dumps(expected), json.dumps(actual))]
    return []


def compare(replay, seed, ticks, script_text, sound=True, label="", expect=()):
    """Returns None when every slot agrees, else a report of the first mismatch.
    expect names rare branches of the model that the run must take."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", prefix="soak-", delete=False) as f:
        f.write(script_text)
        script = f.name
    cmd = [replay, "--seed", str(seed), "--ticks", str(ticks), "--input", script, "--state"]
    if not sound:
        cmd.append("--no-sound")
    game = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
    session = grindlor_model.Session(seed, sound=sound)
    model = grindlor_model.run(seed, ticks, grindlor_model.parse_script(script_text),
                               session=session)
    report = None
    slots = 0
    last = ticks
    for game_line in game.stdout:
        actual = json.loads(game_line)
        actual.pop("frame", None)
        expected = next(model, None)
        if expected is None:
            report = "slot %d: the game goes on, the model has closed" % actual["slot"]
            break
        if expected != actual:
            last = actual["slot"] + 1
            report = "slot %d differs:\n  %s" % (actual["slot"],
                                                 "\n  ".join(differences(expected, actual)))
            break
        slots += 1
    else:
        extra = next(model, None)
        if extra is not None:
            report = "slot %d: the model goes on, the game has stopped" % extra["slot"]
    game.stdout.close()
    game.kill()
    game.wait()
    missed = [b for b in expect if not session.model.seen[b]]
    if report is None and missed:
        report = "the run never took %s; the soak scripts have changed, pick another seed" % missed
    if report is None:
        os.unlink(script)
        print("%sseed %d: %d slots agree" % (label, seed, slots))
        return None
    rerun = " ".join(str(last) if i and cmd[i - 1] == "--ticks" else part
                     for i, part in enumerate(cmd))
    return "%sseed %d, %s\n  rerun: %s" % (label, seed, report, rerun)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--replay", required=True)
    ap.add_argument("--seeds", default="1,2,3,4")
    ap.add_argument("--seed", type=int)
    ap.add_argument("--ticks", type=int, default=3000)
    ap.add_argument("--input")
    ap.add_argument("--no-sound", action="store_true")
    ap.add_argument("--soak-env", action="store_true",
                    help="let GRINDLOR_SOAK_TICKS and GRINDLOR_SOAK_SEEDS override")
    ap.add_argument("--expect", action="append", default=[],
                    help="a rare branch of the model the run must take (see Model.seen)")
    args = ap.parse_args()

    env = os.environ if args.soak_env else {}
    ticks = int(env.get("GRINDLOR_SOAK_TICKS", args.ticks))
    if args.seed is not None:
        seeds = [args.seed]
    elif "GRINDLOR_SOAK_SEEDS" in env:
        seeds = list(range(1, int(os.environ["GRINDLOR_SOAK_SEEDS"]) + 1))
    else:
        seeds = [int(s) for s in args.seeds.split(",")]

    failures = []
    for seed in seeds:
        if args.input:
            with open(args.input) as f:
                text = f.read()
        else:
            text = soak_script.generate(seed, ticks)
        result = compare(args.replay, seed, ticks, text, not args.no_sound, expect=args.expect)
        if result:
            failures.append(result)
            print(result)
    if failures:
        print("%d of %d runs disagree" % (len(failures), len(seeds)))
        sys.exit(1)


if __name__ == "__main__":
    main()
