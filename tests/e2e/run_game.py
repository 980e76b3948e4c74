#!/usr/bin/env python3
"""The real game, started as a player would, under a virtual X server.

Runs build/grindlor under Xvfb (with openbox when it is there, else in a
window), with SDL's disk audio driver capturing what the speakers would get.
It waits for the window, checks the title picture, starts a match, drives and
fires with both players, loses and regains the focus, starts a new match with
F1 and quits with Esc; then it checks the exit code and the captured sound.
Short runs follow: no display at all (each way says why on standard error),
control bytes on the command line (shown escaped), no audio device, the
controls screen (a key rebound, saved, and driving the tank in the next run),
a settings file with a bad line, FIFOs as the settings and the pad mappings
(neither waited on), and, with the window manager, the window manager going
away mid-game (a click on the window takes the focus back).

The pictures are checked against the artwork in resources/: the parts of the
title picture that never move, the status-strip labels, the tanks at their
start corners, and the colours that only the tanks and the tiles use.

Exit code 0 on success, 1 on a failed check, 77 (skipped) when Xvfb or
xdotool is missing. Screenshots stay in --out for a look afterwards.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
FRAME_W, FRAME_H = 640, 480
SCREEN_W, SCREEN_H = 1360, 1000  # room for exactly a 2x frame, letterboxed


# Nothing compiled is written beside the modules: the tree may be another
# user's, or read-only.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screen_checks import Failure, check, find_pil  # noqa: E402

find_pil("e2e")
from PIL import Image, ImageChops, ImageGrab  # noqa: E402


def wait_for(what, probe, timeout):
    """Calls probe until it gives something true; that is the result."""
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        last = probe()
        if last:
            return last
        time.sleep(0.1)
    raise Failure(f"timed out waiting for {what}")


# ----------------------------------------------------------------- artwork


class Artwork:
    """What the screen must show, taken from the bitmaps the game embeds."""

    def __init__(self, folder):
        def load(name):
            path = os.path.join(folder, name)
            return Image.open(path) if os.path.exists(path) else None

        self.title = load("intropic.bmp")
        self.back = load("back.bmp")
        self.sheet = load("sprites.bmp")
        self.sounds = any(n.endswith(".wav") for n in os.listdir(folder))
        if self.sheet is not None:
            rgb = self.sheet.convert("RGB")
            self.sheet_rgb = rgb
            palette = self.sheet.getpalette()

            def colours(box):
                used = {i for _, i in self.sheet.crop(box).getcolors(256)}
                return {tuple(palette[3 * i:3 * i + 3]) for i in used if i != 0}

            yellow = colours((0, 0, 624, 78))
            red = colours((0, 78, 624, 156))
            tiles = colours((0, 156, 512, 188))
            # What else the arena can show: shells and the bonus token.
            rest = colours((0, 190, 12, 201)) | colours((512, 156, 544, 188))
            self.yellow_only = yellow - red - tiles - rest
            self.red_only = red - yellow - tiles - rest
            self.tile_colours = tiles

    def tank(self, player, heading, tread):
        """The tank's 39 x 39 frame as RGB, and the mask of its opaque pixels."""
        left = 78 * (heading % 8) + 39 * tread
        top = 78 * player + 39 * (heading // 8)
        box = (left, top, left + 39, top + 39)
        indices = self.sheet.crop(box)
        mask = Image.new("L", indices.size)
        mask.putdata([255 if i else 0 for i in indices.getdata()])  # index 0 is see-through
        return self.sheet_rgb.crop(box), mask


def differing(a, b, mask=None):
    """How many pixels of two equal-sized RGB images differ (under mask)."""
    diff = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v else 0)
    if mask is not None:
        diff = ImageChops.multiply(diff, mask)
    return diff.histogram()[255]


def region_matches(frame, expected, box, tolerance=0.0):
    wrong = differing(frame.crop(box), expected.convert("RGB").crop(box))
    area = (box[2] - box[0]) * (box[3] - box[1])
    return wrong <= area * tolerance


def tank_at(frame, art, player, heading, x, y):
    for tread in (0, 1):
        image, mask = art.tank(player, heading, tread)
        if differing(frame.crop((x, y, x + 39, y + 39)), image, mask) == 0:
            return True
    return False


def heading_at(frame, art, player, x, y):
    for heading in range(16):
        if tank_at(frame, art, player, heading, x, y):
            return heading
    return None


def banner_at(frame, art, winner, x, y):
    """The winner's banner, keyed, exactly at (x, y)."""
    box = (0, 201 + 27 * winner, 408, 226 + 27 * winner)
    indices = art.sheet.crop(box)
    mask = Image.new("L", indices.size)
    mask.putdata([255 if i else 0 for i in indices.getdata()])
    place = (x, y, x + box[2] - box[0], y + box[3] - box[1])
    return differing(frame.crop(place), art.sheet_rgb.crop(box), mask) == 0


def colour_pixels(frame, colours, box):
    """Count and centre of the pixels in box whose colour is in colours."""
    count, sx, sy = 0, 0, 0
    region = frame.crop(box)
    data = region.load()
    for y in range(region.height):
        for x in range(region.width):
            if data[x, y] in colours:
                count += 1
                sx += x
                sy += y
    if count == 0:
        return 0, None
    return count, (box[0] + sx / count, box[1] + sy / count)


def covered_by(frame, colours, box):
    region = frame.crop(box)
    total = region.width * region.height
    hits = sum(n for n, c in region.getcolors(total) if c in colours)
    return hits / total


# ----------------------------------------------------------------- the X side


class Display:
    def __init__(self, work, window_manager, size=(SCREEN_W, SCREEN_H)):
        self.work = work
        self.processes = []
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0",
             f"{size[0]}x{size[1]}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise Failure("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.window_manager = window_manager and shutil.which("openbox") is not None
        self.manager = None
        if self.window_manager:
            self.manager = subprocess.Popen(
                ["openbox", "--sm-disable"], env=self.env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.processes.append(self.manager)
            # Answers only once a window manager that speaks the desktop hints runs.
            wait_for("the window manager", lambda: self.run(
                ["xdotool", "get_num_desktops"]).returncode == 0, 10)

    def stop_window_manager(self):
        """Ends the window manager, as a crash or a desktop restart would."""
        self.manager.terminate()
        self.manager.wait(5)
        self.window_manager = False

    def run(self, command):
        return subprocess.run(command, env=self.env, capture_output=True)

    def xdotool(self, *args):
        result = self.run(["xdotool", *args])
        return result.stdout.decode().split()

    def grab(self):
        return ImageGrab.grab(xdisplay=self.name).convert("RGB")

    def close(self):
        for process in self.processes + [self.server]:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()


class Game:
    """The game, started with --no-menu unless `menus`: the checks here drive
    the title and Esc as the game's own keys."""

    def __init__(self, binary, env, work, name, args=(), menus=False):
        self.stderr_path = os.path.join(work, name + ".stderr")
        self.stderr = open(self.stderr_path, "wb")
        words = list(args) if menus else ["--no-menu", *args]
        self.process = subprocess.Popen([binary, *words], env=env, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr, cwd=work)

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
            raise Failure("the game did not end in time")

    def errors(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")


def frame_geometry(display, window):
    """Where the window's 640 x 480 frame lies on the screen, and its scale."""
    if shutil.which("xwininfo"):
        # Exact under a window manager that frames the window, where xdotool's
        # position is off by the frame.
        info = {}
        result = display.run(["xwininfo", "-id", window])
        if result.returncode != 0:
            raise Failure(f"no window {window}: {result.stderr.decode().strip()}")
        for line in result.stdout.decode().splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        w, h = int(info["Width"]), int(info["Height"])
    else:
        shell = dict(line.split("=", 1) for line in display.run(
            ["xdotool", "getwindowgeometry", "--shell", window]).stdout.decode().split())
        x, y, w, h = (int(shell[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    scale = min(w // FRAME_W, h // FRAME_H)
    if scale < 1:
        raise Failure(f"window {w}x{h} is smaller than the frame")
    left = x + (w - FRAME_W * scale) // 2
    top = y + (h - FRAME_H * scale) // 2
    return (x, y, w, h), (left, top), scale


def frame_of(shot, geometry):
    window, (left, top), scale = geometry
    big = shot.crop((left, top, left + FRAME_W * scale, top + FRAME_H * scale))
    frame = big.resize((FRAME_W, FRAME_H), Image.NEAREST)
    return frame, big


# ----------------------------------------------------------------- the runs


def press(display, *keys, hold=0.25):
    """Held long enough to span several ticks: a tap can fall between two."""
    display.xdotool("keydown", *keys)
    time.sleep(hold)
    display.xdotool("keyup", *keys)


def find_window(display, game):
    """The game's window, once it has been the same for a moment."""
    seen = []

    def probe():
        if game.process.poll() is not None:
            raise Failure(f"the game ended early ({game.process.returncode}): {game.errors()}")
        found = display.xdotool("search", "--all", "--onlyvisible", "--pid",
                                str(game.process.pid), "--name", "^Grindlor$")
        seen.append(found[-1] if found else None)
        return seen[-1] if len(seen) >= 5 and seen[-5:].count(seen[-1]) == 5 else None
    return wait_for("the game's window", probe, 20)


def main_run(args, display, art, work):
    audio_path = os.path.join(work, "audio.raw")
    env = dict(display.env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio_path,
               HOME=work)
    game = Game(args.game, env, work, "game")
    window = find_window(display, game)
    geometry = wait_for("the window at its size", lambda: (
        lambda g: g if g[0][2] >= FRAME_W * 2 else None)(frame_geometry(display, window)), 10)
    print("window", geometry[0], "frame at", geometry[1], "scale", geometry[2])
    check(geometry[2] == 2, "the frame is scaled by the largest whole factor that fits (2)")

    def shot(name):
        image = display.grab()
        image.save(os.path.join(args.out, name + ".png"))
        return frame_of(image, geometry)

    # Title screen.
    if art.title is not None:
        static = [(44, 141, 609, 261), (97, 336, 431, 369)]  # key help, dedication
        wait_for("the title picture", lambda: all(
            region_matches(frame_of(display.grab(), geometry)[0], art.title, box)
            for box in static), 15)
        frame, big = shot("title")
        check(all(region_matches(frame, art.title, box) for box in static),
              "the title screen shows the key help and dedication of the title picture")
        check(differing(big, frame.resize(big.size, Image.NEAREST)) == 0,
              "every frame pixel is a whole block of screen pixels (nearest scaling)")
        full = display.grab()
        (wx, wy, ww, wh), (left, top), scale = geometry
        inside = full.crop((wx, wy, wx + ww, wy + wh))
        inside.paste((0, 0, 0), (left - wx, top - wy, left - wx + FRAME_W * scale,
                                 top - wy + FRAME_H * scale))
        check(inside.getextrema() == ((0, 0), (0, 0), (0, 0)),
              "the window around the frame is black")
    else:
        time.sleep(2)
        print("note: no title picture in resources/, title not compared")

    # Any key ends the title screen.
    audio_at_start = os.path.getsize(audio_path) if os.path.exists(audio_path) else 0
    press(display, "space")
    checks_art = art.back is not None and art.sheet is not None
    # The names of the background; the front end's score sits left of the second.
    labels = [(7, 1, 127, 31), (345, 1, 442, 31)]

    def match_start(frame):
        return (all(region_matches(frame, art.back, box) for box in labels)
                and tank_at(frame, art, 0, 4, 1, 33) and tank_at(frame, art, 1, 12, 601, 441))

    if checks_art:
        wait_for("the match at its start", lambda: match_start(
            frame_of(display.grab(), geometry)[0]), 10)
        frame, _ = shot("match-start")
        check(match_start(frame), "the match shows the status labels and both tanks "
                                  "in their start corners")
        check(covered_by(frame, art.tile_colours, (0, 32, 640, 480)) > 0.95,
              "the arena is covered with maze tiles")
    else:
        time.sleep(1)
    match_audio = os.path.getsize(audio_path) if os.path.exists(audio_path) else 0

    # Both players turn and drive, then fire.
    display.xdotool("keydown", "g", "r", "Right", "Up")
    time.sleep(1.0)
    fire_audio = os.path.getsize(audio_path) if os.path.exists(audio_path) else 0
    press(display, "a", "Return", hold=0.3)
    display.xdotool("keyup", "g", "r", "Right", "Up")
    time.sleep(0.3)
    frame, _ = shot("match")
    after_fire = os.path.getsize(audio_path) if os.path.exists(audio_path) else 0
    if checks_art:
        check(not tank_at(frame, art, 0, 4, 1, 33),
              "player 1's keys moved the yellow tank off its start")
        check(not tank_at(frame, art, 1, 12, 601, 441),
              "player 2's keys moved the red tank off its start")
        yellow, yellow_at = colour_pixels(frame, art.yellow_only, (0, 32, 640, 480))
        red, red_at = colour_pixels(frame, art.red_only, (0, 32, 640, 480))
        check(yellow > 200 and red > 200, f"both tanks are on the screen ({yellow}, {red} px)")
        check(yellow_at[0] < 320 and yellow_at[1] < 256 and red_at[0] > 320 and red_at[1] > 256,
              "the yellow tank is still top left and the red one bottom right")
        check(all(region_matches(frame, art.back, box) for box in labels),
              "the status labels stay in place")

    # Another program takes the screen, then the player comes back.
    if display.window_manager:
        display.xdotool("windowminimize", window)
        time.sleep(0.5)
        display.xdotool("windowactivate", "--sync", window)
        time.sleep(0.8)
        frame, _ = shot("after-focus")
        if checks_art:
            check(covered_by(frame, art.tile_colours | art.yellow_only | art.red_only,
                             (0, 32, 640, 480)) > 0.95 and
                  colour_pixels(frame, art.yellow_only, (0, 32, 640, 480))[0] > 200,
                  "after losing and regaining the focus the maze and tanks are shown again")
            check(all(region_matches(frame, art.back, box) for box in labels),
                  "after losing and regaining the focus the status strip is back")

    # F1: a new match, both tanks back in their corners.
    if checks_art:
        press(display, "F1")
        wait_for("a new match after F1", lambda: match_start(
            frame_of(display.grab(), geometry)[0]), 10)
        print("ok: F1 starts a new match")

        # A match to its end: player 1 turns to face the top edge from its
        # corner, where each of its own shells comes straight back at it.
        for _ in range(60):
            heading = heading_at(frame_of(display.grab(), geometry)[0], art, 0, 1, 33)
            if heading == 0:
                break
            if heading is not None:
                press(display, "d" if heading <= 8 else "g", hold=0.05)  # about one turn
            time.sleep(0.1)
        else:
            raise Failure("player 1 could not be turned to face up")
        display.xdotool("keydown", "a")
        try:
            wait_for("the winner's banner at rest", lambda: banner_at(
                frame_of(display.grab(), geometry)[0], art, 1, 120, 213), 20)
        finally:
            display.xdotool("keyup", "a")
        frame, _ = shot("game-over")
        check(banner_at(frame, art, 1, 120, 213), "player 1's own shells end the match and "
                                                 "the banner names player 2 as the winner")
        check(tank_at(frame, art, 1, 12, 601, 441), "the winner stands still in its corner")

    # Alt+Enter switches between full screen and a window, and back.
    start = frame_geometry(display, window)
    press(display, "alt+Return", hold=0.1)
    switched = wait_for("the switch by Alt+Enter", lambda: (
        lambda g: g if g[0][2:] != start[0][2:] else None)(frame_geometry(display, window)), 10)
    print("after Alt+Enter: window", switched[0], "scale", switched[2])
    if checks_art:
        wait_for("the match in the switched window", lambda: all(
            region_matches(frame_of(display.grab(), switched)[0], art.back, box)
            for box in labels), 10)
        print("ok: Alt+Enter switches the window and the match goes on showing")
    press(display, "alt+Return", hold=0.1)
    wait_for("the switch back by Alt+Enter", lambda: frame_geometry(display, window)[0][2:] ==
             start[0][2:], 10)
    print("ok: a second Alt+Enter switches back")

    # F2 and F3 (sound off and on, the sides swapped and back) are the demo's too.
    press(display, "F2", hold=0.05)
    press(display, "F2", hold=0.05)
    press(display, "F3", hold=0.05)
    press(display, "F3", hold=0.05)

    display.xdotool("key", "Escape")
    code = game.wait(15)
    check(code == 0, f"Esc ends the game with exit code 0 (got {code})")

    if art.sounds:
        check_audio(audio_path, audio_at_start, match_audio, fire_audio, after_fire)
    return check_demo(args, work, display.window_manager)


def demos_in(work):
    folder = os.path.join(work, ".local", "state", "grindlor", "demos")
    return sorted(os.path.join(folder, n) for n in os.listdir(folder)) if os.path.isdir(folder) else []


def replay(args, *words):
    return subprocess.run([args.replay, *words], capture_output=True, text=True, timeout=120)


def check_demo(args, work, focus_lost):
    """The run just played is a demo of the demos folder that the replay tool
    plays again with every check holding; a check altered is found out, a
    demo cut short refused."""
    demos = demos_in(work)
    check(len(demos) == 1 and demos[0].endswith(".demo"),
          f"the run was recorded into the XDG state folder ({[os.path.basename(d) for d in demos]})")
    text = open(demos[0]).read()
    lines = text.splitlines()
    events = [line.split() for line in lines if not line.startswith("#")]
    kinds = {e[1] + (" " + e[2] if len(e) > 2 and e[1] in ("down", "up") else "") for e in events}
    wanted_events = ["activate", "down SPACE", "down A", "down RETURN", "down F1", "down F2",
                     "down F3", "down ESCAPE", "check"]
    if focus_lost:  # only a window manager takes the focus away
        wanted_events += ["deactivate", "lose-surfaces"]
    for wanted in wanted_events:
        check(wanted in kinds, f"the demo holds '{wanted}'")
    checks = [e for e in events if e[1] == "check"]
    result = replay(args, "--input", demos[0])
    check(result.returncode == 0 and result.stderr == "",
          f"the demo replays with all {len(checks)} checks holding (exit {result.returncode}: "
          f"{result.stderr.strip()})")
    print(f"ok: the recorded run ({len(events)} events, {len(checks)} checks) replays in step")

    # The recorded keys give the same game in the independent model of the rules.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
    import compare  # noqa: E402
    header = {w[1]: w[2] for w in (line.split() for line in lines[:4]) if len(w) == 3}
    failure = compare.compare(args.replay, int(header["seed"]), int(header["ticks"]), text,
                              label="the recorded demo: ")
    check(failure is None, f"the recorded keys play the same game in the rules model ({failure})")

    # One check altered: out of step, at that check's slot.
    middle = checks[len(checks) // 2]
    altered = text.replace(f"\n{middle[0]} check {middle[2]}\n",
                           f"\n{middle[0]} check {middle[2][:-1]}{'0' if middle[2][-1] != '0' else '1'}\n")
    bad = os.path.join(work, "altered.demo")
    open(bad, "w").write(altered)
    result = replay(args, "--input", bad)
    check(result.returncode == 3 and f"out of step at slot {middle[0]}:" in result.stderr,
          f"an altered check gives exit 3 naming slot {middle[0]} ({result.returncode}: "
          f"{result.stderr.strip()})")
    # Cut in the middle of its last line, and garbled.
    for what, damaged in (("truncated", text[:-3]), ("garbled", text.replace(" check ", " chek ", 1))):
        open(bad, "w").write(damaged)
        result = replay(args, "--input", bad)
        check(result.returncode == 2 and "line " in result.stderr,
              f"a {what} demo gives exit 2 naming its line ({result.returncode}: "
              f"{result.stderr.strip()})")
    print("ok: an altered check gives exit 3, a truncated or garbled demo exit 2")
    return demos[0]


def overlay_shown(display, geometry, box, least):
    """Whether the gold rim of what the backend draws over the picture (a
    playback's line, the controls screen) shows in box, by its pixels."""
    rim = (176, 132, 40)
    return colour_pixels(frame_of(display.grab(), geometry)[0], {rim}, box)[0] > least


def playback_run(args, display, art, work, demo):
    """The demo watched in the real window: the line over the picture, Space
    pausing it, Right running on, Esc ending."""
    game = Game(args.game, dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work), work,
                "playback", ["--play", demo])
    geometry = frame_geometry(display, find_window(display, game))
    wait_for("the playback's line over the picture",
             lambda: overlay_shown(display, geometry, (200, 440, 440, 480), 100), 15)
    press(display, "space", hold=0.05)
    time.sleep(0.5)
    before = frame_of(display.grab(), geometry)[0]
    time.sleep(0.6)
    after = frame_of(display.grab(), geometry)[0]
    check(ImageChops.difference(before.convert("RGB"), after.convert("RGB")).getbbox() is None,
          "Space pauses the playback: the picture stands still")
    press(display, "space", hold=0.05)
    press(display, "Right", hold=0.05)
    time.sleep(0.5)
    check(game.process.poll() is None, "the playback runs on after a seek")
    display.xdotool("key", "Escape")
    check(game.wait(15) == 0, "Esc ends the playback with exit code 0")
    errors = game.errors()
    check("out of step" not in errors, f"the playback stays in step ({errors.strip()})")
    check(len(demos_in(work)) == 1, "a demo watched is not recorded again")
    print("ok: the demo plays in the real window, pauses, seeks and ends")


def out_of_step_run(args, display, work):
    """A demo that goes out of step, watched and closed: exit 3, as the
    replay tool gives."""
    demo = os.path.join(work, "apart.demo")
    with open(demo, "w") as f:
        f.write("# grindlor demo 1\n# seed 5\n# ticks 200\n# version v\n63 check 0000000000000000\n")
    game = Game(args.game, dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work), work,
                "out-of-step", ["--play", demo])
    find_window(display, game)
    wait_for("the playback out of step", lambda: "out of step at slot 63" in game.errors(), 15)
    display.xdotool("key", "Escape")
    code = game.wait(15)
    check(code == 3, f"a demo watched out of step ends with exit code 3 (got {code})")
    print("ok: a demo watched out of step ends with exit code 3")


def refused_demo_run(args, work):
    """What is not a demo to watch is refused at once, exit 2, before any
    window: a FIFO nothing writes to, a folder, a length past 24 hours."""
    fifo = os.path.join(work, "demo.fifo")
    os.mkfifo(fifo)
    endless = os.path.join(work, "endless.demo")
    with open(endless, "w") as f:
        f.write("# grindlor demo 1\n# seed 1\n# ticks 18446744073709551615\n# version v\n")
    for path, reason in ((fifo, f"cannot read {fifo}: not a plain file (a FIFO)"),
                         (work, f"cannot read {work}: Is a directory"),
                         (endless, f"{endless}: line 3: ticks 18446744073709551615: a demo holds "
                                   "at most 5760000 slots (24 hours)")):
        game = Game(args.game, dict(os.environ, SDL_AUDIODRIVER="dummy"), work, "refused-demo",
                    ["--play", path])
        code = game.wait(10)
        errors = game.errors()
        check(code == 2 and errors.splitlines()[-1:] == [f"grindlor: {reason}"],
              f"--play {os.path.basename(path)} is refused with exit 2: {reason} "
              f"(got {code}: {errors.strip()})")
    os.remove(fifo)
    print("ok: a FIFO, a folder and an endless demo are refused at once")


def killed_run(args, display, art, work):
    """A run killed in its match leaves its partial demo, which plays up to
    its last check; the demos folder keeps the newest 20 (old ones made up
    here, named by times long past)."""
    home = os.path.join(work, "killed-home")
    folder = os.path.join(home, ".local", "state", "grindlor", "demos")
    os.makedirs(folder)
    for n in range(25):
        open(os.path.join(folder, f"2020-01-01_00-00-{n:02}.demo"), "w").write("old\n")
    game = Game(args.game, dict(display.env, SDL_AUDIODRIVER="dummy", HOME=home), work, "killed")
    find_window(display, game)
    time.sleep(1)
    press(display, "space")
    display.xdotool("keydown", "r", "Up")
    time.sleep(2.5)
    game.process.kill()
    game.process.wait()
    display.xdotool("keyup", "r", "Up")
    names = sorted(os.listdir(folder))
    check(len(names) == 20, f"the demos folder keeps the newest 20 ({len(names)} there)")
    check(names[-1].endswith(".demo.partial") and names[0] == "2020-01-01_00-00-06.demo",
          f"the oldest went, the killed run's partial demo stays ({names[0]}, {names[-1]})")
    result = replay(args, "--input", os.path.join(folder, names[-1]))
    check(result.returncode == 0 and result.stderr == "",
          f"the killed run's partial demo plays up to its last check ({result.returncode}: "
          f"{result.stderr.strip()})")
    print("ok: a killed run leaves a demo that plays; the folder keeps the newest 20")


def computer_run(args, display, art, work):
    """Against the computer: after the person's key leaves the title, the red
    tank drives and fires by itself; the run's demo replays without it."""
    home = os.path.join(work, "computer-home")
    os.makedirs(home)
    # On a seed of the clock's, a red tank that finds no way to the yellow
    # one standing in its corner may take half a minute to fire; on this
    # one it fires about two seconds into the match.
    game = Game(args.game, dict(display.env, SDL_AUDIODRIVER="dummy", HOME=home), work,
                "computer", ["--computer", "2", "--seed", "3"])
    window = find_window(display, game)
    geometry = frame_geometry(display, window)
    time.sleep(1)
    press(display, "space")

    def fired():
        # The partial demo is brought up to date about once a second.
        return any("down RETURN" in open(d).read() for d in demos_in(home))

    wait_for("the computer's first shot", fired, 20)
    frame = frame_of(display.grab(), geometry)[0]
    if art.sheet is not None:
        check(not tank_at(frame, art, 1, 12, 601, 441),
              "nobody at the keyboard, the red tank has left its start corner")
    display.xdotool("key", "Escape")
    check(game.wait(15) == 0, "and Esc ends the game with exit code 0")
    demos = demos_in(home)
    check(len(demos) == 1, "the match against the computer was recorded")
    text = open(demos[0]).read()
    check(text.startswith("# grindlor demo 1\n# seed 3\n"), "the run was played on the seed asked for")
    check("down RETURN" in text and "down UP" in text,
          "the computer's own keys (drive, fire) are in the demo")
    yellow = [line for line in text.splitlines() if line.split()[1:] in
              (["down", k] for k in ("R", "C", "D", "G", "A"))]
    check(not yellow, f"and none of the yellow tank's ({yellow[:3]})")
    result = replay(args, "--input", demos[0])
    check(result.returncode == 0 and result.stderr == "",
          f"the demo plays again without the computer ({result.returncode}: {result.stderr.strip()})")
    print("ok: the computer drives and fires the red tank; its match replays without it")


def read_only_home_run(args, display, art, work):
    """No demos folder can be made: one line says so, and the game plays."""
    home = os.path.join(work, "read-only-home")
    os.makedirs(home)
    if os.geteuid() == 0:
        # Root writes past permissions: a home that is a plain file instead.
        os.rmdir(home)
        open(home, "w").close()
    else:
        os.chmod(home, 0o555)
    env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=home)
    env.pop("XDG_STATE_HOME", None)
    game = Game(args.game, env, work, "read-only-home")
    find_window(display, game)
    time.sleep(1)
    press(display, "space")
    time.sleep(0.5)
    check(game.process.poll() is None, "with a home nothing can be written to, the game plays")
    display.xdotool("key", "Escape")
    check(game.wait(15) == 0, "and ends with exit code 0")
    lines = game.errors().splitlines()
    check(len(lines) == 1 and lines[0].startswith("Grindlor: not recording this run: cannot make"),
          f"one line says why nothing is recorded ({lines})")
    print("ok: with a read-only home the game plays, unrecorded, and says so once")


def controls_run(args, display, art, work):
    """The controls screen: player 1's forward rebound to W and saved; the
    game started again drives with W and no longer with R. Then a settings
    file with a bad line: the game still plays, and one line names it."""
    folder = os.path.join(work, ".config", "grindlor")
    settings = os.path.join(folder, "grindlor.ini")

    def settings_text():
        return open(settings).read() if os.path.exists(settings) else None

    # What the main run's Alt+Enter left there, or nothing.
    before = settings_text()
    env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work)
    game = Game(args.game, env, work, "controls", ["--controls", "--no-record"])
    geometry = frame_geometry(display, find_window(display, game))

    def panel_shown():
        return overlay_shown(display, geometry, (0, 100, 640, 380), 500)

    wait_for("the controls screen over the title", panel_shown, 15)
    shot = display.grab()
    shot.save(os.path.join(args.out, "controls.png"))
    press(display, "space", hold=0.05)
    press(display, "w", hold=0.05)
    time.sleep(0.3)
    display.grab().save(os.path.join(args.out, "controls-rebound.png"))
    check(game.process.poll() is None and settings_text() == before,
          "choosing a key changes nothing on the disk yet")
    press(display, "Return", hold=0.05)
    wait_for("the screen gone after Enter", lambda: not panel_shown(), 10)
    if art.title is not None:
        # The key help as the artwork has it, but for the cap of the key
        # rebound, which now shows W.
        title = frame_of(display.grab(), geometry)[0]
        cap = (44, 178, 55, 189)
        check(not region_matches(title, art.title, cap), "player 1's forward cap shows its new key")
        title.paste(art.title.crop(cap), cap[:2])
        check(region_matches(title, art.title, (44, 141, 609, 261)),
              "after the controls screen comes the title, as it always was but for that cap")
    text = open(settings).read() if os.path.exists(settings) else ""
    check("\nforward = W\n" in text, "Enter saved player 1's forward as W in the settings file")
    display.xdotool("key", "Escape")
    check(game.wait(15) == 0, "Esc ends the game after the controls screen with exit code 0")
    check(game.errors() == "", f"the controls screen said nothing on standard error ({game.errors()})")
    print("ok: the controls screen rebinds a key and saves it")

    # On seed 2 the way out of the yellow corner is free to the right; on a
    # seed of the clock's the corner may be walled in on both sides.
    game = Game(args.game, env, work, "rebound", ["--no-record", "--seed", "2"])
    window = find_window(display, game)
    geometry = frame_geometry(display, window)
    if art.back is not None and art.sheet is not None:
        def heading():
            return heading_at(frame_of(display.grab(), geometry)[0], art, 0, 1, 33)

        time.sleep(1)
        press(display, "space")
        wait_for("the match", lambda: heading() == 4, 10)
        press(display, "r", hold=1.0)
        check(heading() == 4, "R, no longer bound, leaves the yellow tank where it was")
        press(display, "w", hold=1.0)
        check(heading() is None, "W, bound to forward, drives the yellow tank off its corner")
        print("ok: the new key drives the tank and the old one does not")
    display.xdotool("key", "Escape")
    check(game.wait(15) == 0, "and Esc ends it with exit code 0")

    with open(settings, "w") as f:
        f.write("[player1]\nforward = W\nfire = Shift Left\n")
    game = Game(args.game, env, work, "bad-settings", ["--no-record"])
    find_window(display, game)
    time.sleep(0.5)
    check(game.process.poll() is None, "with a bad line in the settings the game plays")
    display.xdotool("key", "Escape")
    check(game.wait(15) == 0, "and ends with exit code 0")
    lines = game.errors().splitlines()
    check(lines == [f"Grindlor: {settings}:3: unknown key name 'Shift Left': player 1's fire "
                    "keeps its default (A)"],
          f"one line names the file, the line and what was wrong ({lines})")
    os.remove(settings)
    print("ok: a bad settings line is named, and the game plays")

    # FIFOs in place of the settings and the pad mappings, with nobody
    # writing: neither is waited on, each is named once, the game plays.
    mappings = os.path.join(folder, "gamecontrollerdb.txt")
    os.mkfifo(settings)
    os.mkfifo(mappings)
    try:
        game = Game(args.game, env, work, "fifo-settings", ["--no-record"])
        find_window(display, game)
        display.xdotool("key", "Escape")
        check(game.wait(15) == 0, "with FIFOs for its settings the game ends with exit code 0")
        lines = game.errors().splitlines()
        check(lines == [f"Grindlor: cannot read {settings}: not a plain file (a FIFO); "
                        "the default controls are used",
                        f"Grindlor: cannot read {mappings}: not a plain file (a FIFO); "
                        "the pads have SDL's own mappings"],
              f"one line names each FIFO ({lines})")
    finally:
        os.remove(settings)
        os.remove(mappings)
    print("ok: FIFOs as the settings and the pad mappings are refused, and the game starts")


def check_audio(path, title_end, match_start, fire_start, fire_end):
    with open(path, "rb") as f:
        data = f.read()
    frame_bytes = 4  # 16-bit stereo

    def peak(start, end):
        start -= start % frame_bytes
        chunk = memoryview(data[start:end - (end - start) % frame_bytes]).cast("h")
        return max((abs(v) for v in chunk), default=0)

    second = 44100 * frame_bytes
    check(len(data) > second, f"sound was captured ({len(data) // second} s)")
    check(peak(0, title_end) > 1000, "the title music plays")
    # The music stops with the title; a shot is heard while the fire key is held.
    quiet = peak(match_start + second // 4, fire_start)
    check(quiet < 100, f"the title music stops when the match starts (level {quiet})")
    check(peak(fire_start, fire_end + second // 2) > 1000, "the shots are heard")


def no_display_run(args, work):
    base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    base["SDL_AUDIODRIVER"] = "dummy"
    # No display named at all, one named whose server is not there, and a
    # video driver that does not exist: each says why, then fails as always.
    for what, extra, reason in (
            ("no display", {}, "DISPLAY is not set"),
            ("a display that is gone", {"DISPLAY": ":4095"},
             'the X display ":4095" could not be opened'),
            ("an unknown video driver", {"SDL_VIDEODRIVER": "no-such-driver"},
             "no-such-driver not available")):
        game = Game(args.game, dict(base, **extra), work, "no-display")
        code = game.wait(30)
        errors = game.errors()
        check(code == 0, f"with {what} the game ends with exit code 0 (got {code})")
        lines = errors.splitlines()
        check(lines[-1:] == ["Grindlor: DirectDraw Init FAILED"],
              f"with {what} it says \"DirectDraw Init FAILED\" on standard error, last")
        check(f"Grindlor: no display to show the game on: {reason}" in lines,
              f"with {what} the line before says why: {reason}")


def escaped_run(args, work):
    """Control bytes on the command line come out escaped, before any window."""
    for words, shown in (
            (["--play", "\x1b[2J.demo"], "cannot read \\x1b[2J.demo: No such file or directory"),
            (["--bogus\x1b[31m"], "unknown option '--bogus\\x1b[31m'"),
            (["--computer", "\x1b]0;" + "x" * 300], "--computer '\\x1b]0;" + "x" * 36 + "…'")):
        game = Game(args.game, dict(os.environ, SDL_AUDIODRIVER="dummy"), work, "escaped", words)
        check(game.wait(15) == 2, f"{words!r} is refused with exit code 2")
        errors = game.errors()
        check("\x1b" not in errors and shown in errors,
              f"{words!r} is shown escaped ({errors.splitlines()[:1]})")
    print("ok: control bytes from the command line are shown escaped")


def no_audio_run(args, display, art, work):
    env = dict(display.env, SDL_AUDIODRIVER="no-such-driver", HOME=work)
    game = Game(args.game, env, work, "no-audio")
    window = find_window(display, game)
    if art.title is not None:
        geometry = frame_geometry(display, window)
        wait_for("the title without sound", lambda: region_matches(
            frame_of(display.grab(), geometry)[0], art.title, (44, 141, 609, 261)), 15)
    else:
        time.sleep(1.5)
    check(game.process.poll() is None, "with no audio device the game runs, silent")
    press(display, "space")
    time.sleep(0.5)
    display.xdotool("key", "Escape")
    check(game.wait(15) == 0, "and ends with exit code 0")


def window_manager_gone_run(args, display, art, work):
    """The window manager ends mid-game: the focus falls to the root window
    and the game waits, inactive, until a click on its window takes it back."""
    env = dict(display.env, SDL_AUDIODRIVER="dummy", HOME=work)
    game = Game(args.game, env, work, "window-manager-gone")
    window = find_window(display, game)
    geometry = frame_geometry(display, window)
    if art.title is not None:
        wait_for("the title", lambda: region_matches(
            frame_of(display.grab(), geometry)[0], art.title, (44, 141, 609, 261)), 15)
    wait_for("the focus on the game", lambda: display.xdotool("getwindowfocus") == [window], 10)
    display.stop_window_manager()
    wait_for("the focus to leave the game", lambda: display.xdotool("getwindowfocus") != [window], 10)
    press(display, "space")
    time.sleep(1.0)
    if art.title is not None:
        check(region_matches(frame_of(display.grab(), geometry)[0], art.title, (44, 141, 609, 261)),
              "with the window manager gone and the focus elsewhere the game waits on its title")
    (x, y, w, h), _, _ = geometry
    display.xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
    wait_for("the focus back on the game after a click",
             lambda: display.xdotool("getwindowfocus") == [window], 10)
    if art.back is not None and art.sheet is not None:
        press(display, "space")
        wait_for("the match once the game has the focus again", lambda: tank_at(
            frame_of(display.grab(), geometry)[0], art, 0, 4, 1, 33), 10)
    print("ok: a click on the window takes the focus back once the window manager is gone")
    display.xdotool("key", "Escape")
    check(game.wait(15) == 0, "and Esc still ends the game with exit code 0")


def print_stderr_of(work, names):
    """After a failure: the end of what each named run said on standard error."""
    for name in names:
        path = os.path.join(work, name + ".stderr")
        if os.path.exists(path):
            print(f"--- {name} stderr ---")
            print(open(path, errors="replace").read()[-2000:])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--replay", required=True, help="the replay tool, to play the demo again")
    parser.add_argument("--no-window-manager", action="store_true",
                        help="run on the bare X server, as without a desktop")
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)

    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print("skipped: needs", " and ".join(missing))
        return SKIP
    os.makedirs(args.out, exist_ok=True)
    art = Artwork(args.resources)
    work = tempfile.mkdtemp(prefix="grindlor-e2e-")
    # Everything started from here on (the game, the window manager's log,
    # the graphics driver's shader cache) keeps its files in the work folder,
    # not in the HOME of whoever runs the tests, which may not even be writable.
    os.environ.update(HOME=work, XDG_CACHE_HOME=os.path.join(work, ".cache"),
                      XDG_CONFIG_HOME=os.path.join(work, ".config"),
                      XDG_DATA_HOME=os.path.join(work, ".local", "share"))
    # Demos go into HOME's own state folder (.local/state/grindlor/demos).
    os.environ.pop("XDG_STATE_HOME", None)
    display = None
    try:
        no_display_run(args, work)
        escaped_run(args, work)
        display = Display(work, not args.no_window_manager)
        demo = main_run(args, display, art, work)
        playback_run(args, display, art, work, demo)
        out_of_step_run(args, display, work)
        refused_demo_run(args, work)
        read_only_home_run(args, display, art, work)
        killed_run(args, display, art, work)
        computer_run(args, display, art, work)
        no_audio_run(args, display, art, work)
        controls_run(args, display, art, work)
        if display.window_manager:
            window_manager_gone_run(args, display, art, work)
    except Failure as failure:
        print("FAILED:", failure)
        if display is not None:
            display.grab().save(os.path.join(args.out, "at-failure.png"))
        print_stderr_of(work, ("game", "playback", "out-of-step", "refused-demo", "read-only-home",
                               "killed", "computer", "no-display", "no-audio", "controls", "rebound",
                               "bad-settings", "fifo-settings", "escaped", "window-manager-gone"))
        print("screenshots in", args.out)
        return 1
    finally:
        if display is not None:
            display.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
