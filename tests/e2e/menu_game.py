#!/usr/bin/env python3
"""The game as a new player meets it, under a virtual X server: no option,
the menu over the title; Down, Enter on "Against the computer", Enter on a
level; the red tank drives itself and is labelled COMPUTER; Esc pauses (no
slot passes while the menu is up), Resume goes on, Quit ends with exit 0;
the run's demo replays with every check and agrees with the rules model.
Then a demo of a match watched shows the score of its winner, and "end of
the demo" where the game asks for F1.

    menu_game.py --game build/grindlor --replay build/grindlor-replay --out DIR

Exit code 0 on success, 1 on a failed check, 77 (skipped) when Xvfb or
xdotool is missing.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_game as rg  # noqa: E402
from run_game import SKIP, Display, Failure, Game, check, demos_in, find_window  # noqa: E402

# The overlay's colours: the panel's near-black, its gold rim, its letters.
RIM = (176, 132, 40)
INK = (255, 226, 140)
# Where the title menu lies in the frame, and the red tank's name.
MENU_BOX = (200, 270, 440, 470)
RED_NAME_BOX = (340, 0, 470, 30)
# The title menu's top, and its lines' height.
MENU_TOP = 286
SLOT_SECONDS = 0.015
PAUSE_SECONDS = 3.0


def brightness(frame):
    small = frame.convert("L").resize((64, 48))
    return sum(small.getdata()) / (64 * 48)


def played_run(args, work):
    os.makedirs(work)
    display = Display(work, window_manager=False)
    try:
        env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work, GRINDLOR_WINDOWED="1")
        game = Game(args.game, env, work, "menu", menus=True)
        window = find_window(display, game)
        started = time.monotonic()
        geometry = rg.frame_geometry(display, window)

        def shot(name):
            frame = rg.frame_of(display.grab(), geometry)[0]
            frame.save(os.path.join(args.out, name + ".png"))
            return frame

        title = rg.wait_for("the menu over the title", lambda: (
            lambda f: f if rg.colour_pixels(f, {RIM}, MENU_BOX)[0] > 200 and
            rg.colour_pixels(f, {INK}, MENU_BOX)[0] > 200 else None)(shot("title-menu")), 10)
        print("ok: with no option the menu shows over the title")
        rg.press(display, "Down", hold=0.05)
        rg.press(display, "Return", hold=0.05)
        time.sleep(0.3)
        rg.press(display, "Return", hold=0.05)  # "Normal", chosen at first
        time.sleep(2.5)
        match = shot("against-the-computer")
        check(rg.colour_pixels(match, {INK}, RED_NAME_BOX)[0] > 40,
              "the red tank's name is covered by its label")
        check(rg.colour_pixels(match, {RIM}, MENU_BOX)[0] < 20, "the menu is gone in the match")
        lit = brightness(match)

        rg.press(display, "Escape", hold=0.05)
        paused_at = time.monotonic()
        time.sleep(PAUSE_SECONDS)
        menu = shot("paused")
        check(brightness(menu) < lit * 0.7, f"the paused picture is dimmed ({brightness(menu):.1f} "
                                             f"against {lit:.1f})")
        rg.press(display, "Return", hold=0.05)  # Resume
        paused = time.monotonic() - paused_at
        time.sleep(1.5)
        check(brightness(shot("resumed")) > lit * 0.7, "Resume brings the picture back")
        rg.press(display, "Escape", hold=0.05)
        time.sleep(0.3)
        rg.press(display, "Up", hold=0.05)      # round to Quit
        rg.press(display, "Return", hold=0.05)
        code = game.wait(10)
        elapsed = time.monotonic() - started
        check(code == 0, f"Quit ends the game with exit 0 ({code}: {game.errors()})")
    finally:
        display.close()

    demos = demos_in(work)
    check(len(demos) == 1, f"the run was recorded ({demos})")
    text = open(demos[0]).read()
    lines = text.splitlines()
    header = {w[1]: w[2] for w in (line.split() for line in lines[:4]) if len(w) == 3}
    slots = int(header["ticks"])
    # No slot passes while paused: the slots make the time not paused at most.
    check(slots * SLOT_SECONDS <= elapsed - paused + 0.5,
          f"{slots} slots ({slots * SLOT_SECONDS:.2f} s) in {elapsed:.2f} s with {paused:.2f} s "
          f"paused: none passed while paused")
    check(slots * SLOT_SECONDS >= (elapsed - paused) * 0.25, f"the game ran while not paused ({slots} slots)")
    events = [line.split() for line in lines if not line.startswith("#")]
    keys = {e[2] for e in events if len(e) > 2 and e[1] == "down"}
    check(keys & {"UP", "DOWN", "LEFT", "RIGHT", "RETURN"}, f"the red tank drove itself ({sorted(keys)})")
    check(keys <= {"SPACE", "ESCAPE", "UP", "DOWN", "LEFT", "RIGHT", "RETURN"},
          f"no menu key reached the game ({sorted(keys)})")
    result = rg.replay(args, "--input", demos[0])
    warnings = [line for line in result.stderr.splitlines() if "recorded by version" not in line]
    check(result.returncode == 0 and not warnings,
          f"the demo replays with every check ({result.returncode}: {result.stderr.strip()})")
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
    import compare  # noqa: E402
    failure = compare.compare(args.replay, int(header["seed"]), slots, text, label="the menu's run: ")
    check(failure is None, f"the run agrees with the rules model ({failure})")
    print(f"ok: paused {paused:.1f} s of {elapsed:.1f} s, {slots} slots; Quit ends with exit 0 and "
          "the demo replays in step and agrees with the rules model")


def rebound_run(args, work):
    """Forward rebound to W on the controls screen the menu opens: the title's
    key help shows W on player 1's cap, in the cap's own look."""
    os.makedirs(work)
    display = Display(work, window_manager=False)
    cap = (44, 178, 55, 189)  # player 1's forward
    label = (250, 250, 250)
    try:
        env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work, GRINDLOR_WINDOWED="1")
        game = Game(args.game, env, work, "rebound", ["--no-record"], menus=True)
        window = find_window(display, game)
        geometry = rg.frame_geometry(display, window)
        time.sleep(0.5)
        before = rg.frame_of(display.grab(), geometry)[0].crop(cap)
        # Controls, clicked: the menu's seventh line, its sixth item.
        (left, top), scale = geometry[1], geometry[2]
        display.xdotool("mousemove", str(left + 320 * scale), str(top + (MENU_TOP + 3 + 7 * 13 + 6) * scale))
        display.xdotool("click", "1")
        time.sleep(0.5)
        rg.press(display, "space", hold=0.05)  # player 1's forward, the first row
        rg.press(display, "w", hold=0.05)
        time.sleep(0.3)
        rg.press(display, "Return", hold=0.05)  # saved
        time.sleep(0.8)
        title = rg.frame_of(display.grab(), geometry)[0]
        title.save(os.path.join(args.out, "title-rebound.png"))
        after = title.crop(cap)
        check(after.tobytes() != before.tobytes() and
              rg.colour_pixels(after, {label}, (0, 0, 11, 11))[0] >= 6,
              "player 1's forward cap shows the key it was rebound to")
        settings = open(os.path.join(work, ".config", "grindlor", "grindlor.ini")).read()
        check("W" in settings, "the controls screen saved W")
        rg.press(display, "Down", hold=0.05)  # Settings, from Controls chosen again
        rg.press(display, "Down", hold=0.05)  # Quit
        rg.press(display, "Return", hold=0.05)
        check(game.wait(10) == 0, f"Quit ends the game with exit 0 ({game.errors()})")
    finally:
        display.close()
    print("ok: forward rebound to W shows as W on the title")


def relaunched_run(args, work):
    """Watch a demo from the menu: the program starts again on that demo (a
    window anew), its Esc menu goes back to the menu, where Quit ends it;
    the titles left on the way leave no demo behind."""
    folder = os.path.join(work, ".local", "state", "grindlor", "demos")
    os.makedirs(folder)
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demos",
                          "match_player1_wins.demo")
    shutil.copy(source, os.path.join(folder, "2026-01-02_10-00-00.000.demo"))
    display = Display(work, window_manager=False)
    try:
        env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work, GRINDLOR_WINDOWED="1")
        game = Game(args.game, env, work, "relaunched", menus=True)
        first = find_window(display, game)
        time.sleep(0.5)
        for key in ("Down",) * 4 + ("Return",):  # Watch a demo
            rg.press(display, key, hold=0.05)
        time.sleep(0.3)
        geometry = rg.frame_geometry(display, first)
        listed = rg.frame_of(display.grab(), geometry)[0]
        listed.save(os.path.join(args.out, "demo-list.png"))
        rg.press(display, "Return", hold=0.05)  # the newest, the only one

        # The window made anew may have the old one's number: the picture tells.
        def showing(what, box):
            def probe():
                window = find_window(display, game)
                frame = rg.frame_of(display.grab(), rg.frame_geometry(display, window))[0]
                return frame if rg.colour_pixels(frame, {RIM}, box)[0] > 150 else None
            return rg.wait_for(what, probe, 20)

        showing("the watch's line in the status strip", (160, 0, 480, 24))
        rg.press(display, "Escape", hold=0.05)
        time.sleep(0.3)
        rg.press(display, "Down", hold=0.05)  # Restart
        rg.press(display, "Down", hold=0.05)  # Back to the menu
        rg.press(display, "Return", hold=0.05)
        time.sleep(1)
        showing("the title's menu again", MENU_BOX).save(os.path.join(args.out, "menu-again.png"))
        rg.press(display, "Up", hold=0.05)  # Quit
        rg.press(display, "Return", hold=0.05)
        check(game.wait(10) == 0, f"Quit ends it with exit 0 ({game.errors()})")
    finally:
        display.close()
    left = sorted(os.listdir(folder))
    check(len(left) == 2 and "2026-01-02_10-00-00.000.demo" in left,
          f"only the demo watched and the last title's run are in the folder ({left})")
    print("ok: a demo chosen in the menu is watched in a new start of the program, whose menu "
          "goes back to the title's")


def watched_run(args, work):
    demo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demos",
                        "match_player1_wins.demo")
    os.makedirs(work)
    display = Display(work, window_manager=False)
    try:
        env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work, GRINDLOR_WINDOWED="1")
        game = Game(args.game, env, work, "watch", ["--play", demo], menus=True)
        window = find_window(display, game)
        geometry = rg.frame_geometry(display, window)
        time.sleep(0.5)
        rg.press(display, "Up", hold=0.05)  # twice as fast, four times, eight times
        rg.press(display, "Up", hold=0.05)
        rg.press(display, "Up", hold=0.05)
        # The end: "end of the demo" over the game's F1 prompt.
        ended = rg.wait_for("the end of the demo", lambda: (
            lambda f: f if rg.colour_pixels(
                f, {INK}, (200, 250, 440, 300))[0] > 60 else None)(
            rg.frame_of(display.grab(), geometry)[0]), 60)
        ended.save(os.path.join(args.out, "end-of-demo.png"))
        check(rg.colour_pixels(ended, {INK}, (260, 0, 380, 30))[0] > 10, "the score shows in the strip")
        rg.press(display, "Escape", hold=0.05)
        time.sleep(0.3)
        rg.press(display, "Up", hold=0.05)  # Quit
        rg.press(display, "Return", hold=0.05)
        check(game.wait(10) == 0, f"Quit ends the watch with exit 0 ({game.errors()})")
    finally:
        display.close()
    print("ok: a demo watched shows its score and says where it ends")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("skipped: Xvfb or xdotool is missing")
        return SKIP
    args.game, args.replay = os.path.abspath(args.game), os.path.abspath(args.replay)
    with tempfile.TemporaryDirectory(prefix="grindlor-menu-") as work:
        args.out = args.out or work
        os.makedirs(args.out, exist_ok=True)
        try:
            played_run(args, os.path.join(work, "played"))
            watched_run(args, os.path.join(work, "watched"))
            rebound_run(args, os.path.join(work, "rebound"))
            relaunched_run(args, os.path.join(work, "relaunched"))
        except Failure as failure:
            print(f"FAILED: {failure}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
