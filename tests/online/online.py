#!/usr/bin/python3
"""Online play through the replay tool.

    online.py sync --replay R --depth N --seed S [--ticks T]
        a random script of both players' keys, with focus changes, lost
        displays, F1, F2 and F3, through --sync-test N
    online.py peers --replay R --netem M [--ticks T]
        two headless peers through grindlor-netem (40 ms, 10 ms jitter, 5 %
        loss, some duplication and reordering), each with its own random
        script: the same state lines slot for slot, the same demo, which
        replays with its checks and agrees with the rules model; meanwhile a
        third peer is refused and garbage sent to the host changes nothing
        (and is counted apart from the session's bytes)
    online.py leave --replay R
        Escape on one peer ends the session on both, with the same demo
    online.py lost --replay R
        a peer killed mid-match: the other says "connection lost" within 6 s,
        its session line counting the session's time only, and runs on
"""

import argparse
import os
import random
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "model"))

TANK_KEYS = [["G", "C", "D", "R", "A"], ["RIGHT", "DOWN", "LEFT", "UP", "RETURN"]]


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def random_script(rng, ticks, players, local_faults=True, new_matches=True):
    """Lines of a script: the keys of `players` held and let go at random."""
    lines = ["0 down SPACE", "1 up SPACE"]
    held = set()
    inactive = False
    for slot in range(3, ticks):
        for player in players:
            if rng.random() < 0.08:
                key = rng.choice(TANK_KEYS[player])
                lines.append(f"{slot} {'up' if key in held else 'down'} {key}")
                held ^= {key}
        if new_matches and rng.random() < 0.002:
            lines += [f"{slot} down F1", f"{slot} up F1"]
        if local_faults:
            if rng.random() < 0.004:
                key = rng.choice(["F2", "F3"])
                lines += [f"{slot} down {key}", f"{slot} up {key}"]
            if rng.random() < 0.006:
                lines.append(f"{slot} {'activate' if inactive else 'deactivate'}")
                inactive = not inactive
            if rng.random() < 0.004:
                lines.append(f"{slot} lose-surfaces")
    return "\n".join(lines) + "\n"


def sync(args):
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "script.txt")
        with open(path, "w") as f:
            f.write(random_script(rng, args.ticks, [0, 1]))
        run = subprocess.run([args.replay, "--sync-test", str(args.depth), "--seed", str(args.seed),
                              "--ticks", str(args.ticks), "--input", path],
                             capture_output=True, text=True)
        sys.stderr.write(run.stderr)
        if run.returncode != 0:
            print(f"sync test {args.depth} of seed {args.seed}: exit {run.returncode}")
            return 1
        if "kept back" not in run.stderr or " 0 local events kept back" in run.stderr:
            print("the script had no focus change or lost display for the session to keep back")
            return 1
    return 0


def start_peer(replay, role, where, script, ticks, out_path, demo, seed=7):
    command = [replay, role, where, "--ticks", str(ticks), "--input", script, "--state", "--hash",
               "--record", demo, "--no-sound"]
    if role == "--host":
        command += ["--seed", str(seed)]
    out = open(out_path, "w")
    err = open(out_path + ".err", "w")
    return subprocess.Popen(command, stdout=out, stderr=err)


def read(path):
    with open(path) as f:
        return f.read()


def replays(replay, demo, failures, what):
    """The demo plays in the replay tool with every check holding."""
    run = subprocess.run([replay, "--input", demo, "--no-sound"], capture_output=True, text=True)
    if run.returncode != 0:
        failures.append(f"{what} does not replay: {run.stderr}")


def report(failures):
    for f in failures:
        print(f)
    return 1 if failures else 0


def peers(args):
    import compare  # the rules model, beside the replay tool

    rng = random.Random(11)
    host_port, relay_port = free_port(), free_port()
    with tempfile.TemporaryDirectory() as folder:
        scripts = []
        for player in (0, 1):
            path = os.path.join(folder, f"player{player + 1}.txt")
            with open(path, "w") as f:
                f.write(random_script(rng, args.ticks, [player], new_matches=False))
            scripts.append(path)
        seconds = args.ticks * 0.015 + 20
        netem = subprocess.Popen([args.netem, "--listen", str(relay_port), "--to",
                                  f"127.0.0.1:{host_port}", "--delay", "40", "--jitter", "10",
                                  "--loss", "0.05", "--duplicate", "0.02", "--reorder", "0.02",
                                  "--seed", "5", "--seconds", str(seconds)],
                                 stderr=subprocess.PIPE, text=True)
        out = [os.path.join(folder, n) for n in ("host.out", "join.out")]
        demos = [os.path.join(folder, n) for n in ("host.demo", "join.demo")]
        host = start_peer(args.replay, "--host", str(host_port), scripts[0], args.ticks, out[0], demos[0])
        time.sleep(0.3)
        join = start_peer(args.replay, "--join", f"127.0.0.1:{relay_port}", scripts[1], args.ticks,
                          out[1], demos[1])
        time.sleep(2)
        failures = []
        # Garbage at the host's port: dropped by the transport, nothing else.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            for n in range(200):
                s.sendto(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 600))),
                         ("127.0.0.1", host_port))
        # A third comer is refused while the game is on.
        third_script = os.path.join(folder, "third.txt")
        with open(third_script, "w") as f:
            f.write("")
        third = subprocess.run([args.replay, "--join", f"127.0.0.1:{host_port}", "--ticks", "10",
                                "--input", third_script], capture_output=True, text=True, timeout=30)
        if third.returncode == 0 or "a game is in progress" not in third.stderr:
            failures.append(f"a third peer was not refused: exit {third.returncode}: {third.stderr}")
        codes = [host.wait(timeout=seconds + 30), join.wait(timeout=seconds + 30)]
        netem.kill()
        netem.wait()
        for name, path, code in zip(("host", "join"), out, codes):
            sys.stderr.write(f"{name}: " + read(path + ".err"))
            if code != 0:
                failures.append(f"the {name} peer ended with exit {code}")
        # The garbage is counted apart from the session's own bytes.
        others = re.search(r"\(and (\d+) B/s from others\)", read(out[0] + ".err"))
        if not others or int(others.group(1)) == 0:
            failures.append("the host's session line does not count the garbage apart")
        lines = [read(p).splitlines() for p in out]
        if len(lines[0]) != args.ticks or len(lines[1]) != args.ticks:
            failures.append(f"state lines: {len(lines[0])} and {len(lines[1])}, not {args.ticks}")
        for n, (a, b) in enumerate(zip(*lines)):
            if a != b:
                failures.append(f"the peers part at line {n + 1}:\n  host {a[:300]}\n  join {b[:300]}")
                break
        if not failures:
            if read(demos[0]) != read(demos[1]):
                failures.append("the two demos differ")
            replays(args.replay, demos[0], failures, "the demo")
            text = read(demos[0])
            header = [l.split() for l in text.splitlines()[:4]]
            failure = compare.compare(args.replay, int(header[1][2]), int(header[2][2]), text,
                                      sound=False, label="model: ")
            if failure:
                failures.append(failure)
            # Each player's keys came from its own peer only.
            for player, path in enumerate(scripts):
                mine = {l.split()[2] for l in read(path).splitlines() if l.split()[1] in ("down", "up")}
                theirs = set(TANK_KEYS[1 - player])
                if mine & theirs:
                    failures.append(f"player {player + 1}'s script has the other's keys")
        return report(failures)


def lost(args):
    port = free_port()
    ticks = 2000  # long enough that running on alone takes far longer than the loss
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "empty.txt")
        open(script, "w").close()
        out = [os.path.join(folder, n) for n in ("host.out", "join.out")]
        demos = [os.path.join(folder, n) for n in ("host.demo", "join.demo")]
        started = time.monotonic()
        host = start_peer(args.replay, "--host", str(port), script, ticks, out[0], demos[0])
        time.sleep(0.3)
        join = start_peer(args.replay, "--join", f"127.0.0.1:{port}", script, ticks, out[1], demos[1])
        time.sleep(3)
        join.send_signal(signal.SIGKILL)
        killed = time.monotonic()
        join.wait()
        failures = []
        # The host says so when it happens, not once its slots have run alone.
        said = None
        while time.monotonic() < killed + 15 and host.poll() is None:
            if "connection lost" in read(out[0] + ".err"):
                said = time.monotonic() - killed
                break
            time.sleep(0.05)
        if said is None or said > 6:
            failures.append(f"the host said the connection was lost {said} s after the kill, not within 6 s")
        code = host.wait(timeout=90)
        err = read(out[0] + ".err")
        sys.stderr.write(err)
        if code != 4 or "connection lost" not in err:
            failures.append(f"the host did not say the connection was lost: exit {code}")
        # It ran on to its last slot after the loss, in real time.
        if "nobody came" in err:
            failures.append("the peers never met")
        # The session line's seconds are the session's: up to the loss, no more.
        figures = re.search(r"session: (\d+) slots in ([\d.]+) s", err)
        if figures is None:
            failures.append("no session line")
        elif float(figures.group(2)) > killed - started + 6.5:
            failures.append(f"the session line counts {figures.group(2)} s, past the loss")
        lines = read(out[0]).splitlines()
        if not 100 < len(lines) < 600:
            failures.append(f"{len(lines)} final slots before the loss")
        replays(args.replay, demos[0], failures, "the demo up to the loss")
        return report(failures)


def leave(args):
    """Escape on one side ends the session on both, with the same demo."""
    port = free_port()
    with tempfile.TemporaryDirectory() as folder:
        scripts = [os.path.join(folder, n) for n in ("host.txt", "join.txt")]
        with open(scripts[0], "w") as f:
            f.write("0 down SPACE\n1 up SPACE\n20 down R\n80 up R\n")
        with open(scripts[1], "w") as f:
            f.write("30 down UP\n60 down RETURN\n90 up RETURN\n120 down ESCAPE\n")
        out = [os.path.join(folder, n) for n in ("host.out", "join.out")]
        demos = [os.path.join(folder, n) for n in ("host.demo", "join.demo")]
        host = start_peer(args.replay, "--host", str(port), scripts[0], 200, out[0], demos[0])
        time.sleep(0.3)
        join = start_peer(args.replay, "--join", f"127.0.0.1:{port}", scripts[1], 200, out[1], demos[1])
        codes = [host.wait(timeout=60), join.wait(timeout=60)]
        errors = [read(p + ".err") for p in out]
        sys.stderr.write("".join(errors))
        failures = []
        if codes != [0, 0]:
            failures.append(f"exit codes {codes}")
        if "the other player left at slot 120" not in errors[0]:
            failures.append("the host did not say the other player left at slot 120")
        if read(demos[0]) != read(demos[1]):
            failures.append("the two demos differ")
        if "120 down ESCAPE" not in read(demos[0]):
            failures.append("the demo does not end with the Escape")
        replays(args.replay, demos[0], failures, "the demo")
        return report(failures)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["sync", "peers", "lost", "leave"])
    parser.add_argument("--replay", required=True)
    parser.add_argument("--netem")
    parser.add_argument("--depth", type=int, default=8)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--ticks", type=int, default=800)
    args = parser.parse_args()
    return {"sync": sync, "peers": peers, "lost": lost, "leave": leave}[args.what](args)


if __name__ == "__main__":
    sys.exit(main())
