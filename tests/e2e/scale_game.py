#!/usr/bin/env python3
"""The picture scaled to the screen and the window, in the real game under a
virtual X server of a laptop's size (1366 x 768), with a window manager.

Full screen, the 640 x 480 picture does not fit twice over: it is shown as
large as fits, 1024 x 768, with its shape kept and black bands left and
right, the controls screen drawn over it. In a window resized from outside
(as a user drags its corner), the picture is fitted to the new size at
once. GRINDLOR_SCALE=whole keeps it at whole factors (once over here), and
a word it does not know is said on standard error. Alt+Enter's choice, a
window or full screen, is the window the next start opens, and the settings
file it is kept in keeps the bindings it had; the menu's Settings switch to
a window at once and keep it the same way.

Exit code 0 on success, 1 on a failed check, 77 (skipped) when Xvfb,
xdotool or openbox is missing.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_game import (FRAME_H, FRAME_W, SKIP, Artwork, Display, Failure, Game,  # noqa: E402
                      Image, check, colour_pixels, find_window, frame_geometry, print_stderr_of,
                      region_matches, wait_for)

SCREEN = (1366, 768)
KEY_HELP = (44, 141, 609, 261)  # a part of the title picture that never moves


def picture(display, place):
    """The frame as shown at place (left, top, width, height) on the screen,
    taken back to 640 x 480."""
    left, top, width, height = place
    shown = display.grab().crop((left, top, left + width, top + height))
    return shown.resize((FRAME_W, FRAME_H), Image.NEAREST)


def black(display, box):
    return display.grab().crop(box).getextrema() == ((0, 0), (0, 0), (0, 0))


def title_at(display, art, place):
    return region_matches(picture(display, place), art.title, KEY_HELP)


def full_screen_run(args, display, art, work):
    env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work)
    game = Game(args.game, env, work, "full-screen", ["--controls", "--no-record"])
    window = find_window(display, game)
    wait_for("the window over the whole screen", lambda: frame_geometry(
        display, window)[0] == (0, 0) + SCREEN, 10)
    # 1.6 times over: 1024 x 768 in the middle.
    place = (171, 0, 1024, 768)
    rim = (176, 132, 40)
    wait_for("the controls screen over the title, 1024 x 768", lambda: colour_pixels(
        picture(display, place), {rim}, (0, 100, 640, 380))[0] > 500, 15)
    display.grab().save(os.path.join(args.out, "scaled-controls.png"))
    check(black(display, (0, 0, 171, 768)) and black(display, (1195, 0, 1366, 768)),
          "full screen at 1366 x 768 the picture leaves black bands of 171 pixels left and right")
    display.xdotool("key", "Escape")  # the controls screen goes, the title stays
    wait_for("the title at 1024 x 768", lambda: title_at(display, art, place), 10)
    display.grab().save(os.path.join(args.out, "scaled-title.png"))
    check(not title_at(display, art, (363, 144, 640, 480)),
          "the picture fills the screen's height, 1024 x 768, its shape kept, and is not "
          "shown at 640 x 480")
    display.xdotool("key", "Escape")
    check(game.wait(15) == 0, "Esc ends the game with exit code 0")


def resized_window_run(args, display, art, work):
    env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work, GRINDLOR_WINDOWED="1")
    game = Game(args.game, env, work, "resized", ["--no-record"])
    window = find_window(display, game)
    x, y, w, h = frame_geometry(display, window)[0]
    check((w, h) == (FRAME_W, FRAME_H), f"GRINDLOR_WINDOWED=1 makes a 640 x 480 window ({w} x {h})")
    wait_for("the title in the window", lambda: title_at(display, art, (x, y, w, h)), 15)
    # Dragged larger, then narrower: the picture follows, its shape kept.
    for size, (left, top, width, height) in (((1000, 700), (33, 0, 933, 700)),
                                             ((700, 700), (0, 87, 700, 525))):
        display.xdotool("windowsize", window, str(size[0]), str(size[1]))
        wait_for(f"the window at {size[0]} x {size[1]}",
                 lambda: frame_geometry(display, window)[0][2:] == size, 10)
        x, y, _, _ = frame_geometry(display, window)[0]
        place = (x + left, y + top, width, height)
        wait_for(f"the title fitted to {width} x {height}",
                 lambda: title_at(display, art, place), 10)
        check(True, f"a window resized to {size[0]} x {size[1]} shows the picture at "
              f"{width} x {height}")
    display.grab().save(os.path.join(args.out, "resized.png"))
    display.xdotool("key", "Escape")
    check(game.wait(15) == 0, "Esc ends the resized game with exit code 0")


def whole_run(args, display, art, work):
    for word, place, said in (("whole", (363, 144, 640, 480), ""),
                              ("sharp", (171, 0, 1024, 768), "GRINDLOR_SCALE")):
        env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work, GRINDLOR_SCALE=word)
        game = Game(args.game, env, work, "scale-" + word, ["--no-record"])
        find_window(display, game)
        wait_for(f"the title at {place[2]} x {place[3]} with GRINDLOR_SCALE={word}",
                 lambda: title_at(display, art, place), 15)
        display.xdotool("key", "Escape")
        check(game.wait(15) == 0, f"GRINDLOR_SCALE={word}: the picture at {place[2]} x "
              f"{place[3]}, and Esc ends the game with exit code 0")
        errors = game.errors()
        if said:
            check(said in errors and word not in errors and errors.count("\n") == 1,
                  f"a word GRINDLOR_SCALE does not take is named in one line ({errors!r})")
        else:
            check(errors == "", f"GRINDLOR_SCALE=whole says nothing ({errors!r})")


def remembered_run(args, display, work):
    settings = os.path.join(work, ".config", "grindlor", "grindlor.ini")
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    mine = "; mine\n[player1]\nforward = W\n"
    with open(settings, "w") as f:
        f.write(mine)
    env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work)
    # Once over: twice would leave no room for a title bar.
    window_size = (FRAME_W, FRAME_H)
    for name, opens, switched in (("remember-window", SCREEN, window_size),
                                  ("remember-full-screen", window_size, SCREEN)):
        game = Game(args.game, env, work, name, ["--no-record"])
        window = find_window(display, game)
        wait_for(f"the window at {opens[0]} x {opens[1]} at the start", lambda: frame_geometry(
            display, window)[0][2:] == opens, 10)
        display.xdotool("key", "alt+Return")
        wait_for(f"the window at {switched[0]} x {switched[1]} after Alt+Enter",
                 lambda: frame_geometry(display, window)[0][2:] == switched, 10)
        display.xdotool("key", "Escape")
        check(game.wait(15) == 0 and game.errors() == "",
              f"started at {opens[0]} x {opens[1]}, switched by Alt+Enter, ended with exit "
              f"code 0 and nothing said ({game.errors()!r})")
    with open(settings) as f:
        text = f.read()
    check(text.startswith(mine) and "\nfull screen = yes\n" in text,
          f"the settings file keeps its bindings and says full screen ({text!r})")

    # The title menu's Settings: full screen set to a window at once, and kept.
    game = Game(args.game, env, work, "remember-from-menu", ["--no-record"], menus=True)
    window = find_window(display, game)
    wait_for("full screen at the start", lambda: frame_geometry(display, window)[0][2:] == SCREEN,
             10)
    time.sleep(0.5)
    for key in ("Up", "Up", "Return", "Down", "Down", "Right"):  # Settings, Full screen: no
        display.xdotool("key", key)
        time.sleep(0.2)
    wait_for("a window after the menu's Full screen: no", lambda: frame_geometry(
        display, window)[0][2:] == window_size, 10)
    for key in ("Escape", "Escape", "Return"):  # back to the title menu, Quit
        display.xdotool("key", key)
        time.sleep(0.2)
    check(game.wait(15) == 0 and game.errors() == "",
          f"the menu's Full screen makes a window at once, and Quit ends with exit code 0 "
          f"({game.errors()!r})")
    with open(settings) as f:
        text = f.read()
    check(text.startswith(mine) and "\nfull screen = no\n" in text,
          f"the settings file keeps its bindings and says a window ({text!r})")
    os.remove(settings)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    missing = [tool for tool in ("Xvfb", "xdotool", "openbox", "xwininfo")
               if shutil.which(tool) is None]
    if missing:
        print("skipped: needs", " and ".join(missing))
        return SKIP
    art = Artwork(args.resources)
    if art.title is None:
        print("skipped: no title picture in", args.resources)
        return SKIP
    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="grindlor-scale-")
    os.environ.update(HOME=work, XDG_CACHE_HOME=os.path.join(work, ".cache"),
                      XDG_CONFIG_HOME=os.path.join(work, ".config"),
                      XDG_DATA_HOME=os.path.join(work, ".local", "share"))
    os.environ.pop("XDG_STATE_HOME", None)
    display = None
    try:
        display = Display(work, True, SCREEN)
        full_screen_run(args, display, art, work)
        resized_window_run(args, display, art, work)
        whole_run(args, display, art, work)
        remembered_run(args, display, work)
    except Failure as failure:
        print("FAILED:", failure)
        if display is not None:
            display.grab().save(os.path.join(args.out, "at-failure.png"))
        print_stderr_of(work, ("full-screen", "resized", "scale-whole", "scale-sharp",
                               "remember-window", "remember-full-screen",
                               "remember-from-menu"))
        return 1
    finally:
        if display is not None:
            display.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
