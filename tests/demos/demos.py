#!/usr/bin/python3
"""The golden demos: short runs of the game recorded by the replay tool with
their check lines (the state hash every 64 slots and after the last), so that
any change in what the game does shows as a demo out of step. ctest replays
each one (tests/demos/CMakeLists.txt) and runs their keys through the rules
model (tests/model/demos.py).

    demos.py rebaseline --replay build/grindlor-replay     (make rebaseline-demos)
    demos.py make --replay build/grindlor-replay [NAME...]
    demos.py verify

rebaseline keeps every demo's events as they are and writes its check lines
(and its version line) anew from the build given: after an intended change of
the rules, the diff shows which checks moved and from which slot on.
make records demos anew from the recipes below, events and all: for a new
demo, or when a recipe has changed. verify checks that every recipe has its
demo and that each demo carries the writer's checks, so that none passes for
want of a check, and a clean version.

Both write the tree's version into the demos without "-dirty": a rebaseline
runs on a tree whose changes are not committed yet, and a demo names a
version that can be checked out.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

# Nothing compiled is written beside the modules: the tree may be another
# user's, or read-only.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "model"))
sys.path.insert(0, os.path.join(ROOT, "tools", "soak"))

import grindlor_model as gm  # noqa: E402
import planner  # noqa: E402
import scenarios  # noqa: E402
import soak_script  # noqa: E402

CHECK_EVERY = 64


# --- recipes: each gives (seed, ticks, script) ------------------------------

def title_by_key():
    """The title screen left by a key that is no game key, then a little
    driving and firing."""
    text = """\
40 down SPACE
44 up SPACE
60 down R
60 down UP
90 down A
91 up A
120 up R
130 up UP
140 down RETURN
141 up RETURN
"""
    return 3141592653, 400, text


def title_by_f1():
    """The title left by F1, then F1 again in the middle of a match: a new
    maze and both tanks back at their corners."""
    text = """\
25 down F1
27 up F1
40 down G
40 down LEFT
70 up G
70 up LEFT
80 down A
80 down RETURN
200 up A
200 up RETURN
220 down F1
221 up F1
260 down R
330 up R
"""
    return 2, 400, text


def soak(seed, ticks):
    """A soak run (tools/soak) of `ticks` slots; its script is made for a
    longer run so that it never closes the window itself."""
    return seed, ticks, soak_script.generate(seed, 4000)


def match_player1_wins():
    """Both players piloted from the title to player 1's win and the banner."""
    return soak(36, 700)


def match_player2_wins():
    """Both players piloted from the title to player 2's win and the banner."""
    return soak(218, 800)


def matches_in_a_row():
    """Two matches to the banner, player 2's win then player 1's, the second
    started by F1 from the game-over screen."""
    return soak(279, 1350)


def double_knockout():
    """Both tanks lose their last point in the same tick (scenarios.py's
    corner duel): tank 1 is handled last, so player 1 is the winner."""
    s = scenarios.corner_duel(11)
    return played(s)


def played(s):
    """A scenario script as a recipe; a slot that closes the window counts."""
    return s.seed, s.slots + (1 if s.session.model.closed else 0), s.text()


def turn_until(script, key, tank, heading):
    script.down(key).until(scenarios.heading(tank, heading)).up(key)
    return script


def self_hits():
    """Player 2 alone fires into the bottom edge until its own shells have
    taken all its points: player 1 wins without firing a shot."""
    s = scenarios.Script(8).down("SPACE").tick().up("SPACE")
    turn_until(s, "LEFT", 1, 8).down("RETURN")
    s.until(lambda st: st["gameState"] == gm.STATE_GAME_OVER).up("RETURN").tick(300)
    return played(s)


def f2_f3():
    """The corner duel with the sound switched off and on again (F2) and the
    stereo swapped and back (F3) while the hits go on; the run ends with the
    window closed."""
    s = scenarios.Script(12).down("SPACE").tick().up("SPACE")
    s.down("D").down("LEFT").until(lambda st: scenarios.heading(0, 0)(st) and
                                   scenarios.heading(1, 8)(st))
    s.up("D").up("LEFT").down("A").tick().down("RETURN").tick(60)
    for key in ("F3", "F2", "F2", "F3"):
        s.down(key).tick().up(key).tick(50)
    s.until(lambda st: st["gameState"] == gm.STATE_GAME_OVER)
    s.up("A").up("RETURN").tick(150)
    s.event("close").tick()
    return played(s)


def bonus_at_capacity():
    """Player 1 drives to every bonus item from the first on; the fifth finds
    it at full capacity (5), where it stays."""
    s = scenarios.Script(3).down("SPACE").tick().up("SPACE")
    m = s.session.model
    driver = None
    while not m.seen["bonus at capacity 5"]:
        if s.slots > 4000:
            raise AssertionError("seed 3 no longer brings five bonus items to player 1")
        bonus, tanks = s.state["bonus"], s.state["tanks"]
        if bonus["timer"] > 0 and driver is None:
            goal = (32 * bonus["column"] - 3, 32 * bonus["row"] + 29)
            route = planner.plan(m, 0, (tanks[0]["x"], tanks[0]["y"]), goal,
                                 other=(tanks[1]["x"], tanks[1]["y"]))
            driver = route and planner.Driver(0, route)
        if driver:
            s.pending += driver.keys_for(s.state)
            if bonus["timer"] == 0:
                s.pending += ["up " + k for k in sorted(driver.held)]
                driver = None
        s.tick()
    s.tick(100)
    return played(s)


def focus_lost_in_match():
    """Focus lost in a match with keys held, a key let go and the display lost
    while away, focus back; then the display lost while playing, and ESCAPE."""
    text = """\
10 down SPACE
11 up SPACE
30 down R
30 down A
30 down UP
30 down RETURN
150 deactivate
170 up A
180 lose-surfaces
200 down F3
201 up F3
260 activate
300 lose-surfaces
340 up R
340 up UP
340 up RETURN
400 deactivate
401 activate
450 down ESCAPE
450 up ESCAPE
"""
    return 7, 600, text


def focus_lost_in_game_over():
    """Player 1 shoots itself out; focus is lost while its wreck burns, the
    display is lost and a key is pressed while away, then focus comes back,
    goes again as the banner comes down, and returns."""
    s = scenarios.Script(21).down("SPACE").tick().up("SPACE")
    turn_until(s, "D", 0, 0).down("A")
    s.until(lambda st: st["gameState"] == gm.STATE_GAME_OVER).up("A").tick(40)
    s.event("deactivate").tick(20).event("lose-surfaces").tick(10)
    s.down("R").tick(60).up("R").tick(20).event("activate").tick(100)
    s.event("deactivate").tick(70).event("activate").tick(150)
    return played(s)


RECIPES = {f.__name__: f for f in (
    title_by_key, title_by_f1, match_player1_wins, match_player2_wins, matches_in_a_row,
    double_knockout, self_hits, f2_f3, bonus_at_capacity, focus_lost_in_match,
    focus_lost_in_game_over)}


# --- demos ------------------------------------------------------------------

def demo_path(name):
    return os.path.join(HERE, name + ".demo")


def read_demo(path):
    """(header lines, body lines) of a demo, each line with its newline."""
    with open(path, newline="") as f:
        lines = f.readlines()
    if not lines or lines[0].split() != ["#", "grindlor", "demo", "1"] or len(lines) < 4:
        raise SystemExit("%s: not a demo of format 1" % path)
    return lines[:4], lines[4:]


def is_check(line):
    words = line.split("#", 1)[0].split()
    return len(words) > 1 and words[1] == "check"


def header_value(header, name):
    for line in header:
        words = line.split()
        if len(words) == 3 and words[:2] == ["#", name]:
            return int(words[2])
    raise SystemExit("the demo header has no %s" % name)


def clean_version(written):
    """The version a golden demo carries: the tree's, as `git describe
    --always` gives it (the one the build wrote, `written`, where there is no
    git), without "-dirty", in the characters CMakeLists.txt keeps."""
    try:
        described = subprocess.run(["git", "-C", ROOT, "describe", "--always"],
                                   capture_output=True, text=True)
        version = described.stdout.strip() if described.returncode == 0 else ""
    except OSError:
        version = ""
    version = re.sub(r"-dirty$", "", version or written)
    return re.sub(r"[^A-Za-z0-9._+-]", "_", version)


def header_version(header):
    words = header[3].split()
    if len(words) != 3 or words[:2] != ["#", "version"]:
        raise SystemExit("the demo header has no version")
    return words[2]


def write_demo(path, header, body):
    """Writes a demo under a temporary name renamed when whole."""
    partial = path + ".partial"
    with open(partial, "w", newline="") as f:
        f.writelines(header + body)
    os.replace(partial, path)


def with_clean_version(header):
    return header[:3] + ["# version %s\n" % clean_version(header_version(header))]


def record(replay, args, out):
    """Runs the replay tool recording into `out`; stops on a failure."""
    result = subprocess.run([replay] + args + ["--record", out], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("%s %s: exit %d\n%s" % (replay, " ".join(args), result.returncode,
                                                 result.stderr))


def make(replay, names):
    for name in names or sorted(RECIPES):
        seed, ticks, text = RECIPES[name]()
        with tempfile.TemporaryDirectory(prefix="grindlor-demo-") as folder:
            script = os.path.join(folder, name + ".txt")
            with open(script, "w") as f:
                f.write(text)
            recorded = os.path.join(folder, name + ".demo")
            record(replay, ["--seed", str(seed), "--slots", str(ticks), "--input", script],
                   recorded)
            header, body = read_demo(recorded)
            write_demo(demo_path(name), with_clean_version(header), body)
        print("%s: %d slots from seed %d" % (name, ticks, seed))


def rebaseline(replay):
    for name in sorted(RECIPES):
        path = demo_path(name)
        header, body = read_demo(path)
        events = [line for line in body if not is_check(line)]
        fresh = path + ".rebaseline"
        with tempfile.TemporaryDirectory(prefix="grindlor-demo-") as folder:
            plain = os.path.join(folder, name + ".demo")
            with open(plain, "w", newline="") as f:
                f.writelines(header + events)
            record(replay, ["--input", plain], fresh)
        new_header, new_body = read_demo(fresh)
        # What was played must be what was recorded: only checks may move.
        if (new_header[:3] != header[:3] or
                [line for line in new_body if not is_check(line)] != events):
            os.unlink(fresh)
            raise SystemExit("%s: the events came back different; make it anew instead" % path)
        old_checks = [line for line in body if is_check(line)]
        new_checks = [line for line in new_body if is_check(line)]
        changed = [line for line in new_checks if line not in set(old_checks)]
        os.unlink(fresh)
        write_demo(path, with_clean_version(new_header), new_body)
        print("%s: %d check lines, %d changed%s" % (
            name, len(new_checks), len(changed),
            ", the first at slot " + changed[0].split()[0] if changed else ""))


def verify():
    """Every recipe has its demo, and every demo the checks its writer puts in."""
    problems = []
    names = {f[:-len(".demo")] for f in os.listdir(HERE) if f.endswith(".demo")}
    for name in sorted(set(RECIPES) - names):
        problems.append("%s: no demo; demos.py make %s records it" % (name, name))
    for name in sorted(names - set(RECIPES)):
        problems.append("%s.demo: no recipe in demos.py" % name)
    for name in sorted(names & set(RECIPES)):
        header, body = read_demo(demo_path(name))
        ticks = header_value(header, "ticks")
        checked = {int(line.split()[0]) for line in body if is_check(line)}
        events = [line for line in body if not is_check(line)]
        closing = [int(line.split()[0]) for line in events
                   if line.split()[1:] in (["close"], ["down", "ESCAPE"])]
        last = min(closing[0], ticks) - 1 if closing else ticks - 1
        wanted = {slot for slot in range(CHECK_EVERY - 1, last + 1, CHECK_EVERY)} | {last}
        if checked != wanted:
            problems.append("%s.demo: checks at %s, the writer's would be at %s"
                            % (name, sorted(checked ^ wanted)[:5], sorted(wanted)[:5]))
        if header_version(header).endswith("-dirty"):
            problems.append("%s.demo: version %s names no version to check out; "
                            "demos.py rebaseline writes a clean one"
                            % (name, header_version(header)))
    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print("%d demos, each with its checks" % len(names))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = ap.add_subparsers(dest="command", required=True)
    for command in ("make", "rebaseline"):
        p = sub.add_parser(command)
        p.add_argument("--replay", required=True)
        if command == "make":
            p.add_argument("names", nargs="*", metavar="NAME", help=", ".join(sorted(RECIPES)))
    sub.add_parser("verify")
    args = ap.parse_args()
    if args.command == "make":
        unknown = sorted(set(args.names) - set(RECIPES))
        if unknown:
            ap.error("no recipe %s; the recipes: %s" % (", ".join(unknown), ", ".join(sorted(RECIPES))))
        make(args.replay, args.names)
    elif args.command == "rebaseline":
        rebaseline(args.replay)
    else:
        verify()


if __name__ == "__main__":
    main()
