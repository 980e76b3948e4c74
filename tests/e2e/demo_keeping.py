#!/usr/bin/env python3
"""Every run of the real game keeps its demo whole, however many are started.

Real games, each on a bare virtual X server of its own, share one demos
folder: eight are started at once, seven of them ended, then twenty more
started and ended (a few at a time) while the eighth keeps running; then one
more on its own. Every demo left replays with every check holding, the one
that kept running included; a file of the player's own named like a demo
survives and takes no place; the folder holds the newest 20 of the game's own
runs by start time (and the long-running one, which was being written when
the others pruned); --play-newest opens the last one started. A run on a full
disk leaves no file; a run killed leaves its partial demo, which
--play-newest offers, marked as cut short, when nothing finished is there.

Exit code 0 on success, 1 on a failed check, 77 (skipped) when Xvfb or
xdotool is missing.
"""

import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_game import SKIP, Display, Failure, Game, check, find_window, wait_for  # noqa: E402

KEPT = 20
# Every run started, so that a failure half-way leaves no game nor server behind.
RUNS = []


def demos_folder(home):
    return os.path.join(home, ".local", "state", "grindlor", "demos")


def start_of(name):
    """A run's start as its name gives it, to order by: (stamp, ms, number)."""
    stem = name.split(".demo")[0]
    stamp, _, rest = stem.partition(".")
    milliseconds, _, number = rest.partition("-")
    return stamp, int(milliseconds), int(number or 1)


def own_runs(folder):
    """The game's own runs in the folder, as names: finished and partial."""
    return sorted(n for n in os.listdir(folder)
                  if n[:4].isdigit() and (n.endswith(".demo") or n.endswith(".demo.partial")))


class Run:
    """One game on a virtual X server of its own."""

    def __init__(self, args, work, home, name, extra=(), limit_file_size=None):
        self.display = Display(work, False)
        RUNS.append(self)
        self.name = name
        self.command = [args.game, "--no-menu", *extra]
        self.env = dict(self.display.env, SDL_AUDIODRIVER="dummy", HOME=home)
        self.env.pop("XDG_STATE_HOME", None)
        self.work = work
        self.limit_file_size = limit_file_size
        self.process = None

    def start(self):
        def limit():
            if self.limit_file_size is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (self.limit_file_size,) * 2)
        # Through a pipe, which no file size limit cuts short.
        self.process = subprocess.Popen(self.command, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, cwd=self.work, preexec_fn=limit)
        self.game = Game.__new__(Game)
        self.game.process = self.process
        self.game.errors = lambda: "(still running)"
        return self

    def shown(self):
        find_window(self.display, self.game)

    def end(self):
        """The game has ended: its standard error."""
        errors = self.process.stderr.read().decode(errors="replace")
        self.process.wait()
        self.display.close()
        return errors

    def quit(self):
        """Esc, as a player ends the game; waits for it to end."""
        self.display.xdotool("key", "Escape")
        try:
            code = self.process.wait(20)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.name} did not end after Esc")
        errors = self.end()
        check(code == 0, f"{self.name} ended with exit 0 ({code}: {errors.strip()})")
        return errors


def start_all(args, work, home, names):
    """Games started as close together as the machine allows."""
    runs = [Run(args, work, home, name) for name in names]
    for run in runs:
        run.start()
    for run in runs:
        run.shown()
    # A moment of play: the demo has slots and checks past its first.
    time.sleep(1.5)
    return runs


def replays(args, path):
    result = subprocess.run([args.replay, "--input", path], capture_output=True, text=True,
                            timeout=120)
    return result.returncode, result.stderr.strip()


def crowd_check(args, work):
    home = os.path.join(work, "crowd")
    folder = demos_folder(home)
    os.makedirs(folder)
    open(os.path.join(folder, "notes.demo"), "w").write("the player's own\n")
    open(os.path.join(folder, "best-match.demo"), "w").write("kept by the player\n")

    first = start_all(args, work, home, [f"together-{n}" for n in range(8)])
    started_together = own_runs(folder)
    check(len(started_together) == 8 and all(n.endswith(".partial") for n in started_together),
          f"eight games started together write eight files ({started_together})")
    keeps_running = first[0]
    for run in first[1:]:
        errors = run.quit()
        check("could not" not in errors, f"{run.name} finished its demo ({errors.strip()})")

    still_written = [n for n in own_runs(folder) if n.endswith(".partial")]
    check(len(still_written) == 1, f"only the running game's demo is still written ({still_written})")
    long_name = still_written[0].replace(".partial", "")
    seen = {n.replace(".partial", "") for n in started_together}
    for batch in range(5):
        batch_runs = start_all(args, work, home, [f"later-{batch}-{n}" for n in range(4)])
        seen |= {n.replace(".partial", "") for n in own_runs(folder)}
        for run in batch_runs:
            errors = run.quit()
            check("could not" not in errors, f"{run.name} finished its demo ({errors.strip()})")
    check(keeps_running.process.poll() is None, "the first game is still running")
    before = set(own_runs(folder))
    last = start_all(args, work, home, ["last"])[0]
    last.quit()
    last_name = (set(own_runs(folder)) - before).pop()
    seen.add(last_name)
    errors = keeps_running.quit()
    check("could not" not in errors, f"the long-running game finished its demo ({errors.strip()})")

    names = own_runs(folder)
    check(all(n.endswith(".demo") for n in names), f"no partial file is left ({names})")
    for name in names:
        code, why = replays(args, os.path.join(folder, name))
        check(code == 0 and why == "", f"{name} replays with every check holding ({code}: {why})")
    # The newest 20 by start, and the one that ran throughout: started first,
    # it was being written whenever the others pruned.
    newest = sorted(seen - {long_name}, key=start_of)[-KEPT:]
    check(len(seen) == 29 and names == sorted(newest + [long_name]),
          f"the newest {KEPT} of the 29 runs by start are kept, and the long one ({len(names)})")
    check(os.path.exists(os.path.join(folder, "notes.demo")) and
          os.path.exists(os.path.join(folder, "best-match.demo")),
          "the player's own demo files survive")
    print(f"ok: 29 runs, {len(names)} demos kept, every one replays; the player's files survive")

    probe = Run(args, work, home, "watch-newest", ["--play-newest"]).start()
    probe.shown()
    errors = probe.quit()
    check(f"watching {os.path.join(folder, last_name)}" in errors,
          f"--play-newest opens the last run started, {last_name} ({errors.strip()})")
    print("ok: --play-newest opens the last run started")


def full_disk_check(args, work):
    home = os.path.join(work, "full")
    folder = demos_folder(home)
    os.makedirs(folder)
    run = Run(args, work, home, "full-disk", limit_file_size=64).start()
    run.shown()
    time.sleep(1)
    errors = run.quit()
    check(os.listdir(folder) == [], f"a full disk leaves no file ({os.listdir(folder)})")
    check("not recording this run" in errors, f"and says so ({errors.strip()})")
    print("ok: a full disk leaves no file, and the game says so")


def cut_short_check(args, work):
    home = os.path.join(work, "cut")
    folder = demos_folder(home)
    os.makedirs(folder)
    run = Run(args, work, home, "killed").start()
    run.shown()
    time.sleep(2.5)  # past a check or two
    run.process.send_signal(signal.SIGKILL)
    run.end()
    names = own_runs(folder)
    check(len(names) == 1 and names[0].endswith(".demo.partial"),
          f"a killed run leaves its partial demo ({names})")
    probe = Run(args, work, home, "watch-cut-short", ["--play-newest"]).start()
    probe.shown()
    errors = probe.quit()
    check("cut short" in errors and names[0] in errors,
          f"--play-newest offers it, marked as cut short ({errors.strip()})")
    print("ok: a run cut short is watched when nothing finished is there")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--replay", required=True)
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    args.replay = os.path.abspath(args.replay)
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print("skipped: needs", " and ".join(missing))
        return SKIP
    work = tempfile.mkdtemp(prefix="grindlor-demos-")
    os.environ.update(HOME=work, XDG_CACHE_HOME=os.path.join(work, ".cache"),
                      XDG_CONFIG_HOME=os.path.join(work, ".config"),
                      XDG_DATA_HOME=os.path.join(work, ".local", "share"))
    try:
        full_disk_check(args, work)
        cut_short_check(args, work)
        crowd_check(args, work)
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    finally:
        for run in RUNS:
            if run.process is not None and run.process.poll() is None:
                run.process.kill()
                run.process.wait()
            run.display.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
