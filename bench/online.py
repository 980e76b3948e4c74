#!/usr/bin/python3
"""Online play measured: two headless peers through grindlor-netem at each
round trip and loss, both players pressing keys at random (about five key
changes a second each), all configurations at once on 127.0.0.1.

    bench/online.py --replay build/grindlor-replay --netem build/grindlor-netem [--ticks N]

Prints, for each: rollbacks a second and their depth (median, largest),
stalled slots, bytes a second each way and the longest rollback, as the
peers' own session lines give them (host and joiner side by side).
"""

import argparse
import os
import random
import re
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "online"))
import online  # noqa: E402

LINE = re.compile(r"session: (\d+) slots in ([\d.]+) s, (\d+) rollbacks \(([\d.]+) a second; "
                  r"depth median (\d+), largest (\d+)\), rollback of (\d+) slots median (\d+) us "
                  r"largest (\d+) us, (\d+) stalled slots, sent (\d+) B/s, received (\d+) B/s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--replay", required=True)
    parser.add_argument("--netem", required=True)
    parser.add_argument("--ticks", type=int, default=2000)
    args = parser.parse_args()
    runs = []
    with tempfile.TemporaryDirectory() as folder:
        for rtt in (20, 100, 200):
            for loss in (0, 0.02, 0.10):
                rng = random.Random(rtt * 100 + int(loss * 100))
                scripts = []
                for player in (0, 1):
                    path = os.path.join(folder, f"{rtt}-{loss}-{player}.txt")
                    with open(path, "w") as f:
                        f.write(online.random_script(rng, args.ticks, [player], local_faults=False,
                                                     new_matches=False))
                    scripts.append(path)
                host_port, relay_port = online.free_port(), online.free_port()
                netem = subprocess.Popen(
                    [args.netem, "--listen", str(relay_port), "--to", f"127.0.0.1:{host_port}",
                     "--delay", str(rtt // 2), "--jitter", "10", "--loss", str(loss),
                     "--seed", str(rtt), "--seconds", str(args.ticks * 0.015 + 30)],
                    stderr=subprocess.DEVNULL)
                common = ["--ticks", str(args.ticks), "--no-sound"]
                host = subprocess.Popen([args.replay, "--host", str(host_port), "--input", scripts[0]] + common,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                runs.append((rtt, loss, netem, host, scripts[1], relay_port, common))
        time.sleep(0.5)
        joins = []
        for rtt, loss, netem, host, script, relay_port, common in runs:
            joins.append(subprocess.Popen([args.replay, "--join", f"127.0.0.1:{relay_port}", "--input",
                                           script] + common,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True))
        print("| round trip | loss | rollbacks/s | depth median / largest | stalled slots | "
              "bytes/s sent / received | longest rollback (depth) |")
        print("|---|---|---|---|---|---|---|")
        for (rtt, loss, netem, host, *_), join in zip(runs, joins):
            sides = []
            for p in (host, join):
                err = p.communicate(timeout=args.ticks * 0.015 + 60)[1]
                m = LINE.search(err)
                if not m:
                    print(f"no session line: {err}")
                    return 1
                sides.append([float(x) if "." in x else int(x) for x in m.groups()])
            netem.kill()
            netem.wait()
            h, j = sides
            print(f"| {rtt} ms | {int(loss * 100)} % | {h[3]:.2f} / {j[3]:.2f} | "
                  f"{h[4]} / {h[5]}, {j[4]} / {j[5]} | {h[9]} / {j[9]} | "
                  f"{h[10]} / {h[11]}, {j[10]} / {j[11]} | {max(h[8], j[8])} us "
                  f"({h[6] if h[8] >= j[8] else j[6]}) |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
