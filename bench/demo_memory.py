#!/usr/bin/python3
"""The peak memory of the largest demo the game and the replay tool accept:
a demo of 64 MiB, its header then `5 up R` lines, all of them in slot 5, and
after them a check that does not hold, so that each program says when it is
through. Each program's peak resident set as the kernel counted it
(getrusage of the child).

    bench/demo_memory.py --replay build/grindlor-replay --game build/grindlor

The game watches the demo (--play) under Xvfb when there is one, else on
SDL's dummy video driver, with the dummy audio driver and a home of its own;
once it says it went out of step it is asked to end (SIGTERM, which it takes
as its window closed) and ends with exit 3.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

LIMIT = 64 << 20  # bytes a script may hold
HEADER = "# grindlor demo 1\n# seed 1\n# ticks 10\n# version bench\n"
CHECK = "5 check 0000000000000000\n"
LINE = "5 up R\n"


def write_demo(path):
    lines = (LIMIT - len(HEADER) - len(CHECK)) // len(LINE)
    with open(path, "w") as f:
        f.write(HEADER)
        block = LINE * 65536
        for _ in range(lines // 65536):
            f.write(block)
        f.write(LINE * (lines % 65536))
        f.write(CHECK)
    return lines


def peak(command, env, until_said=None, timeout=300):
    """Runs the command; with until_said, ends it (SIGTERM) once its standard
    error holds that. Its exit status and peak resident set in KiB."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    said = ""
    stop = threading.Timer(timeout, process.kill)
    stop.start()
    for line in process.stderr:
        said += line
        if until_said is not None and until_said in line:
            process.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(process.pid, 0)
    stop.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_maxrss, said


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--replay", required=True)
    parser.add_argument("--game", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        demo = os.path.join(folder, "largest.demo")
        lines = write_demo(demo)
        print(f"{os.path.getsize(demo)} bytes, {lines} events in slot 5")

        code, kib, said = peak([args.replay, "--input", demo], dict(os.environ))
        print(f"replay tool: peak {kib:,} KiB ({kib / 1024:.1f} MiB), exit {code}")
        if code != 3:
            print(said, file=sys.stderr)

        env = dict(os.environ, SDL_AUDIODRIVER="dummy", HOME=folder,
                   XDG_STATE_HOME=os.path.join(folder, "state"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"))
        xvfb = None
        if shutil.which("Xvfb"):
            display = f":{50 + os.getpid() % 20}"
            xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
            env["DISPLAY"] = display
            shown = "Xvfb"
        else:
            env["SDL_VIDEODRIVER"] = "dummy"
            shown = "the dummy video driver"
        try:
            code, kib, said = peak([args.game, "--play", demo], env, until_said="out of step at slot")
        finally:
            if xvfb is not None:
                xvfb.terminate()
                xvfb.wait()
        print(f"game ({shown}): peak {kib:,} KiB ({kib / 1024:.1f} MiB), exit {code}")
        if code != 3:
            print(said, file=sys.stderr)


if __name__ == "__main__":
    main()
