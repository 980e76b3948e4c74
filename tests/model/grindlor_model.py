#!/usr/bin/python3
"""An independent model of Grindlor's rules, slot by slot.

It takes the seed, the number of slots and a replay script, plays the
program's start-up, window procedure and frame tick, and yields for every slot
the same record the replay tool prints with --state (without the frame hash).
Only what the rules make observable is modelled: no pixels, no samples, but
every random draw, every counter and every sound call.

Run it alone to print the state lines:
    grindlor_model.py --seed 7 --ticks 100 --input drive.txt
"""

import argparse
import collections
import json
import os
import struct
import sys

# --- constants ---------------------------------------------------------------

STATE_PLAYING, STATE_TITLE, STATE_GAME_OVER = 0, 1, 2

MAZE_COLUMNS, MAZE_ROWS = 20, 14
SHELL_COUNT, SMOKE_COUNT = 10, 10

WM_KEYDOWN, WM_KEYUP, WM_ACTIVATEAPP, WM_CLOSE = "down", "up", "activate", "close"

VK_RETURN, VK_ESCAPE, VK_SPACE = 0x0D, 0x1B, 0x20
VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN = 0x25, 0x26, 0x27, 0x28
VK_F1, VK_F2, VK_F3 = 0x70, 0x71, 0x72

KEY_NAMES = {
    "G": 0x47, "C": 0x43, "D": 0x44, "R": 0x52, "A": 0x41,
    "RIGHT": VK_RIGHT, "DOWN": VK_DOWN, "LEFT": VK_LEFT, "UP": VK_UP,
    "RETURN": VK_RETURN, "F1": VK_F1, "F2": VK_F2, "F3": VK_F3,
    "ESCAPE": VK_ESCAPE, "SPACE": VK_SPACE,
}

# Game key -> its bit of the input mask.
KEY_BITS = {
    0x47: 0x001, 0x43: 0x002, 0x44: 0x004, 0x52: 0x008, 0x41: 0x010,
    VK_RIGHT: 0x020, VK_DOWN: 0x040, VK_LEFT: 0x080, VK_UP: 0x100, VK_RETURN: 0x200,
}

# Tank step per heading and the bounds test made before it:
# (dx, dy, y greater than, y less than, x greater than, x less than); None: no test.
TANK_STEPS = (
    (0, -2, 33, None, None, None),
    (1, -2, 33, None, None, 601),
    (2, -2, 33, None, None, 600),
    (2, -1, 32, None, None, 600),
    (2, 0, None, None, None, 600),
    (2, 1, None, 441, None, 600),
    (2, 2, None, 440, None, 600),
    (1, 2, None, 440, None, 601),
    (0, 2, None, 440, None, None),
    (-1, 2, None, 440, 0, None),
    (-2, 2, None, 440, 1, None),
    (-2, 1, None, 441, 1, None),
    (-2, 0, None, None, 1, None),
    (-2, -1, 32, None, 1, None),
    (-2, -2, 33, None, 1, None),
    (-1, -2, 33, None, 0, None),
)

# Three wall probe points per heading, offsets from the tank's top-left corner.
PROBES = (
    ((7, -2), (19, -2), (31, -2)),
    ((15, -2), (28, -2), (39, 5)),
    ((24, -2), (40, -1), (40, 16)),
    ((32, -1), (40, 8), (40, 22)),
    ((40, 7), (40, 19), (40, 31)),
    ((40, 15), (40, 28), (33, 39)),
    ((40, 24), (40, 39), (22, 40)),
    ((15, 40), (30, 40), (39, 27)),
    ((7, 40), (19, 40), (31, 40)),
    ((-1, 34), (8, 40), (26, 40)),
    ((-2, 22), (-1, 40), (18, 40)),
    ((-2, 18), (-2, 29), (10, 39)),
    ((-2, 7), (-2, 19), (-2, 31)),
    ((-2, 25), (-2, 9), (7, -1)),
    ((-1, -2), (19, -2), (-2, 18)),
    ((-1, 6), (12, -2), (25, -2)),
)

# Muzzle offset and velocity of a new shell, per heading.
MUZZLE = (
    (14, -7, 0, -6), (22, -6, 3, -6), (28, -2, 6, -6), (31, 4, 6, -3),
    (33, 12, 6, 0), (33, 20, 6, 3), (30, 29, 6, 6), (24, 32, 3, 6),
    (14, 33, 0, 6), (4, 30, -3, 6), (-2, 27, -6, 6), (-6, 20, -6, 3),
    (-7, 12, -6, 0), (-4, 2, -6, -3), (0, -2, -6, -6), (6, -6, -3, -6),
)

# The sound objects in creation order; each has one buffer whose creation
# index is its position here.
SOUND_OBJECTS = (
    ("sndShoot", "SHOOT"), ("sndHit", "HIT"), ("sndBounce", "BOUNCE"),
    ("sndBounce2", "BOUNCE"), ("sndExplode", "EXPLODE"), ("sndBonus", "BONUS"),
    ("sndIntro", "INTRO"),
)

DEVICE_RATE = 44100
TICK_MS = 15


def tdiv(a, b):
    """Integer division truncating toward zero, as the game's integers divide."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def cmod(a, b):
    """Remainder with the sign of the dividend."""
    return a - b * tdiv(a, b)


# --- sound lengths -----------------------------------------------------------

def wave_frames(path):
    """(sample rate, frames) of a PCM wave file, walking its chunks."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a RIFF/WAVE file")
    end = 8 + struct.unpack_from("<I", data, 4)[0]
    pos, rate, align, size = 12, None, None, None
    while pos + 8 <= min(end, len(data)):
        ident = data[pos:pos + 4]
        length = struct.unpack_from("<I", data, pos + 4)[0]
        if ident == b"fmt " and rate is None:
            _, _, rate, _, align = struct.unpack_from("<HHIIH", data, pos + 8)
        elif ident == b"data" and size is None:
            size = length
        pos += 8 + length + (length & 1)
    if rate is None or size is None or not align:
        raise ValueError(path + ": no fmt or data chunk")
    return rate, size // align


def device_frames_until_end(rate, frames):
    """Device frames the mixer renders before a one-shot play of the sound
    reaches its end and stops (32.32 fixed-point resampling)."""
    step = (rate << 32) // DEVICE_RATE
    end = frames << 32
    return -(-end // step)


# --- records -----------------------------------------------------------------

class Tank:
    __slots__ = ("x", "y", "heading", "health", "capacity", "inFlight", "treadFrame",
                 "fireCooldown")

    def __init__(self):
        for name in self.__slots__:
            setattr(self, name, 0)

    def record(self):
        return {name: getattr(self, name) for name in self.__slots__}


class Shell:
    __slots__ = ("x", "y", "dx", "dy", "owner", "age")

    def __init__(self):
        for name in self.__slots__:
            setattr(self, name, 0)


class Buffer:
    """One sound buffer as the game sees it: its pan and whether it sounds."""

    def __init__(self, name, ident, length):
        self.name, self.id, self.length = name, ident, length
        self.pan = 0
        self.playing = False
        self.looping = False
        self.started_ms = 0


class Model:
    def __init__(self, seed, sound=True, resources=None):
        self.rand_state = seed & 0xFFFFFFFF
        self.gameState = STATE_TITLE
        self.frameCounter = 0
        self.gameOverTicks = 0
        self.winner = 0
        self.inputMask = 0
        self.keyIsDown = 0
        self.appActive = 0
        self.soundEnabled = 1
        self.stereoSwap = 1
        self.tanks = [Tank(), Tank()]
        self.shells = [Shell() for _ in range(SHELL_COUNT)]
        self.maze = [[0] * MAZE_ROWS for _ in range(MAZE_COLUMNS)]
        self.bonus = {"column": 0, "row": 0, "timer": 0}
        self.smoke = [[0, 0] for _ in range(SMOKE_COUNT)]
        self.ticks_run = 0          # ticks so far: the clock reads 15 ms per tick
        self.calls = []             # sound calls since the last slot ended
        self.maze_built = False
        self.closed = False
        self.notes = []             # things the rules do not cover, met on the way
        self.seen = collections.Counter()  # rare branches taken, for soak reports
        self.sounds = {}
        if sound:
            resources = resources or default_resources()
            lengths = {}
            for _, res in SOUND_OBJECTS:
                if res not in lengths:
                    rate, frames = wave_frames(os.path.join(resources, res.lower() + ".wav"))
                    lengths[res] = device_frames_until_end(rate, frames)
            for ident, (obj, res) in enumerate(SOUND_OBJECTS):
                self.sounds[obj] = Buffer(res, ident, lengths[res])
        self.start_up()

    # --- shared helpers ---

    def random(self):
        self.rand_state = (self.rand_state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.rand_state >> 16) & 0x7FFF

    def now_ms(self):
        return self.ticks_run * TICK_MS

    def cell(self, column, row, who):
        if 0 <= column < MAZE_COLUMNS and 0 <= row < MAZE_ROWS:
            return self.maze[column][row]
        # A point off the grid counts as a wall.
        self.notes.append("%s read cell (%d, %d) outside the grid" % (who, column, row))
        return 1

    # --- sound ---

    def is_playing(self, buf):
        # The headless clock moves only in the pacing wait, 15 ms a tick, and
        # each millisecond mixes the frames up to floor(ms * 44.1); a one-shot
        # stops once it has been mixed to its end.
        if not buf.playing:
            return False
        if buf.looping:
            return True
        mixed = self.now_ms() * DEVICE_RATE // 1000 - buf.started_ms * DEVICE_RATE // 1000
        if mixed >= buf.length:
            buf.playing = False
        return buf.playing

    def stop_sound(self, obj):
        buf = self.sounds.get(obj)
        if buf is None:
            return
        buf.playing = False
        self.calls.append({"buffer": buf.name, "id": buf.id, "call": "stop", "pan": buf.pan,
                           "loop": False})

    def play(self, buf, looping):
        buf.playing, buf.looping, buf.started_ms = True, looping, self.now_ms()
        self.calls.append({"buffer": buf.name, "id": buf.id, "call": "play", "pan": buf.pan,
                           "loop": looping})

    def play_at(self, obj, x):
        buf = self.sounds.get(obj)
        if buf is None:
            return
        if self.is_playing(buf):
            self.seen["sound dropped: " + obj] += 1
            return
        p = x * 0.0015625
        p = p * 20000
        p = 10000 - p if self.stereoSwap else p - 10000
        pan = int(p)
        if -10000 <= pan <= 10000:
            buf.pan = pan
        self.play(buf, False)

    # --- start-up and window procedure ---

    def start_up(self):
        buf = self.sounds.get("sndIntro")
        if buf is not None:
            self.play(buf, True)

    def window_proc(self, kind, key=0):
        if kind == WM_KEYDOWN:
            self.keyIsDown = 1
            if key in KEY_BITS:
                self.inputMask |= KEY_BITS[key]
            elif key == VK_F1:
                if self.gameState == STATE_TITLE:
                    # Leaving the title by F1 silences its music as well.
                    self.stop_sound("sndIntro")
                self.new_game()
                self.gameState = STATE_PLAYING
            elif key == VK_F2:
                self.soundEnabled = 0 if self.soundEnabled == 1 else 1
            elif key == VK_F3:
                self.stereoSwap = 0 if self.stereoSwap == 1 else 1
            elif key == VK_ESCAPE:
                self.closed = True
        elif kind == WM_KEYUP:
            self.keyIsDown = 0
            if key in KEY_BITS:
                self.inputMask &= ~KEY_BITS[key]
        elif kind == WM_ACTIVATEAPP:
            self.appActive = key
        elif kind == WM_CLOSE:
            self.closed = True

    # --- match set-up ---

    def reset_match(self):
        for t, (x, y, heading) in zip(self.tanks, ((1, 33, 4), (601, 441, 12))):
            t.x, t.y, t.heading = x, y, heading
            t.health, t.capacity, t.inFlight = 12, 1, 0
        for s in self.shells:
            s.age = 0
        for puff in self.smoke:
            puff[1] = 0
        self.bonus["timer"] = 0
        self.gameOverTicks = 0

    def new_game(self):
        self.reset_match()
        maze = self.maze
        for column in maze:
            for r in range(MAZE_ROWS):
                column[r] = 0
        for _ in range(20):
            kind = self.random() % 3
            length = self.random() % 18 + 1
            c = self.random() % 20
            r = self.random() % 14
            if kind == 1:
                if c + length > 19:
                    length = 19 - c
                for k in range(length):
                    maze[c + k][r] = 1
            elif kind == 2:
                if r + length > 13:
                    length = 13 - r
                for k in range(length):
                    maze[c][r + k] = 1
        maze[0][0] = 0
        maze[19][13] = 0
        c = r = 0
        while c < 19 or r < 13:
            d = self.random() % 2
            if d == 0 and c < 19:
                c += 1
                maze[c][r] = 0
            elif d == 1 and r < 13:
                r += 1
                maze[c][r] = 0
        self.random()  # floor kind
        self.random()  # wall kind
        self.maze_built = True

    # --- the frame tick ---

    def run_frame(self):
        if self.gameState == STATE_PLAYING:
            self.check_hits()
            self.handle_fire()
            self.steer_tanks()
            self.update_shells()
            self.bonus_step()
        if self.gameState == STATE_TITLE and self.keyIsDown == 1:
            self.new_game()
            self.stop_sound("sndIntro")
            self.gameState = STATE_PLAYING
        if self.gameState == STATE_GAME_OVER:
            self.update_shells()
            self.draw_game_over()
            self.gameOverTicks += 1
            if self.gameOverTicks == 500:
                self.gameOverTicks = 300
        self.frameCounter += 1
        self.ticks_run += 1

    def check_hits(self):
        for i, t in enumerate(self.tanks):
            hits = 0
            for s in self.shells:
                if s.age == 0:
                    continue
                if abs(s.x - t.x - 14) < 19 and abs(s.y - t.y - 14) < 19:
                    if self.soundEnabled:
                        self.stop_sound("sndHit")
                        self.play_at("sndHit", t.x)
                    s.age = 0
                    hits += 1
                    if hits == 2:
                        self.seen["two hits on one tank in a tick"] += 1
                    if s.owner == i:
                        self.seen["own shell hit"] += 1
                    before = t.health
                    if t.health > 0:
                        t.health -= 1
                    owner = self.tanks[s.owner]
                    owner.inFlight = (owner.inFlight - 1) & 0xFF
                    if before == 0:
                        self.seen["hit at health 0"] += 1
                    if before == 1:
                        self.seen["last point lost"] += 1
                        if self.soundEnabled:
                            self.play_at("sndExplode", t.x)
                        self.gameState = STATE_GAME_OVER
                        self.winner = 1 - i

    def handle_fire(self):
        for t in self.tanks:
            if t.fireCooldown != 0:
                t.fireCooldown += 1
                if t.fireCooldown > 20:
                    t.fireCooldown = 0
        for i, bit in ((0, 0x10), (1, 0x200)):
            t = self.tanks[i]
            if self.inputMask & bit and t.fireCooldown == 0 and t.inFlight < t.capacity:
                if self.soundEnabled:
                    self.stop_sound("sndShoot")
                    self.play_at("sndShoot", t.x)
                t.fireCooldown = 1
                t.inFlight += 1
                slot = next((k for k, s in enumerate(self.shells) if s.age == 0), None)
                if slot is None:
                    self.notes.append("no free shell slot")
                    continue
                self.spawn_shell(slot, i)

    def spawn_shell(self, slot, i):
        t, s = self.tanks[i], self.shells[slot]
        ox, oy, dx, dy = MUZZLE[t.heading]
        s.age, s.owner = 1, i
        s.x, s.y, s.dx, s.dy = t.x + ox, t.y + oy, dx, dy
        s.x = min(max(s.x, 0), 627)
        s.y = min(max(s.y, 0), 467)

    def probe_walls(self, i, heading):
        if not 0 <= heading <= 15:
            return 1
        t = self.tanks[i]
        for dx, dy in PROBES[heading]:
            if self.cell(tdiv(t.x + dx, 32), tdiv(t.y + dy - 32, 32), "probe") != 0:
                return 1
        return 0

    def tanks_too_close(self, i, dx, dy):
        if i not in (0, 1):
            return 0
        me, other = self.tanks[i], self.tanks[1 - i]
        if abs(me.x + dx - other.x) < 25 and abs(me.y + dy - other.y) < 25:
            return 1
        return 0

    def steer_tanks(self):
        mask = self.inputMask
        t0, t1 = self.tanks
        if cmod(self.frameCounter, 4) == 1:
            if mask & 0x4:
                t0.heading = 15 if t0.heading == 0 else t0.heading - 1
            if mask & 0x1:
                t0.heading = 0 if t0.heading == 15 else t0.heading + 1
            if mask & 0x80:
                t1.heading = 15 if t1.heading == 0 else t1.heading - 1
            if mask & 0x20:
                t1.heading = 0 if t1.heading == 15 else t1.heading + 1
        for i, fwd, back in ((0, 0x8, 0x2), (1, 0x100, 0x40)):
            if not mask & (fwd | back):
                continue
            t = self.tanks[i]
            t.treadFrame = 1 if t.treadFrame == 0 else 0
            reverse = bool(mask & back)
            if reverse:
                t.heading = t.heading + 8 if t.heading <= 7 else t.heading - 8
            dx, dy, ygt, ylt, xgt, xlt = TANK_STEPS[t.heading]
            inside = ((ygt is None or t.y > ygt) and (ylt is None or t.y < ylt) and
                      (xgt is None or t.x > xgt) and (xlt is None or t.x < xlt))
            if inside and self.probe_walls(i, t.heading) == 0 and \
                    self.tanks_too_close(i, dx, dy) == 0:
                t.x += dx
                t.y += dy
            elif inside and self.probe_walls(i, t.heading) == 0:
                self.seen["tanks too close"] += 1
            if reverse:
                t.heading = t.heading + 8 if t.heading <= 7 else t.heading - 8

    def bounce_sound(self, s):
        if self.soundEnabled:
            obj = "sndBounce" if s.owner == 0 else "sndBounce2"
            self.stop_sound(obj)
            self.play_at(obj, s.x)

    def update_shells(self):
        for s in self.shells:
            if s.age == 0:
                continue
            if s.age == 255:
                self.seen["shell expired"] += 1
                owner = self.tanks[s.owner]
                owner.inFlight = (owner.inFlight - 1) & 0xFF
            s.age = (s.age + 1) & 0xFF
            s.x += s.dx
            bounced = False
            if (s.x < 0 or s.x + 12 > 639 or
                    (s.dx > 0 and self.cell(tdiv(s.x + 12, 32), tdiv(s.y - 26, 32), "shell") == 1) or
                    (s.dx < 0 and self.cell(tdiv(s.x, 32), tdiv(s.y - 26, 32), "shell") == 1)):
                s.dx = -s.dx
                s.x += s.dx
                bounced = True
                self.bounce_sound(s)
            s.y += s.dy
            if (s.y < 32 or s.y + 12 > 479 or
                    (s.dy > 0 and self.cell(tdiv(s.x + 6, 32), tdiv(s.y - 20, 32), "shell") == 1) or
                    (s.dy < 0 and self.cell(tdiv(s.x + 6, 32), tdiv(s.y - 32, 32), "shell") == 1)):
                s.dy = -s.dy
                s.y += s.dy
                if bounced:
                    self.seen["corner bounce"] += 1
                if s.y < 32:
                    self.seen["shell above the playfield"] += 1
                self.bounce_sound(s)

    def bonus_step(self):
        b = self.bonus
        if b["timer"] == 0 and cmod(self.frameCounter, 640) == 1:
            b["column"] = self.random() % 20
            b["row"] = self.random() % 14
            if self.maze[b["column"]][b["row"]] == 0:
                b["timer"] = 350
        if b["timer"] > 0:
            b["timer"] -= 1
            if b["timer"] == 0:
                self.seen["bonus last tick"] += 1
            collected = 0
            for t in self.tanks:
                if abs(t.x - 32 * b["column"] + 4) < 16 and abs(t.y - 32 * b["row"] - 28) < 16:
                    self.play_at("sndBonus", t.x)
                    collected += 1
                    self.seen["bonus collected" if collected == 1 else "bonus collected by both"] += 1
                    if t.capacity == 5:
                        self.seen["bonus at capacity 5"] += 1
                    if t.capacity < 5:
                        t.capacity += 1
                    b["timer"] = 0

    def draw_game_over(self):
        loser = self.tanks[1 - self.winner]
        x0, y0 = loser.x, loser.y
        # The fire copy at (x0 + 8, y0) always lies inside the back buffer.
        if self.random() % 30 == 3:
            for puff in self.smoke:
                if puff[1] == 0:
                    puff[0], puff[1] = x0, y0 - 20
                    break
            else:
                self.seen["smoke all live"] += 1
        for puff in self.smoke:
            if puff[1] <= 0:
                continue
            puff[1] -= 1
            puff[0] += self.random() % 6 - 2
            # Drawn only left of x 612; a copy that starts left of the screen
            # fails, and a failed copy ends the smoke pass for this tick.
            if puff[0] >= 612:
                self.seen["smoke undrawn right"] += 1
            if puff[0] < 0:
                self.seen["smoke copy failed left"] += 1
                return

    # --- what the replay tool prints ---

    def state_line(self, slot, ran):
        line = {
            "slot": slot, "ran": ran, "frameCounter": self.frameCounter,
            "gameState": self.gameState, "gameOverTicks": self.gameOverTicks,
            "winner": self.winner, "inputMask": self.inputMask, "keyIsDown": self.keyIsDown,
            "soundEnabled": self.soundEnabled, "stereoSwap": self.stereoSwap,
            "tanks": [t.record() for t in self.tanks],
            "shells": [{"slot": k, "x": s.x, "y": s.y, "dx": s.dx, "dy": s.dy,
                        "owner": s.owner, "age": s.age}
                       for k, s in enumerate(self.shells) if s.age != 0],
            "bonus": dict(self.bonus),
            "smoke": [{"slot": k, "x": p[0], "y": p[1]}
                      for k, p in enumerate(self.smoke) if p[1] > 0],
            "sounds": self.calls,
        }
        if self.maze_built:
            line["maze"] = ["".join("1" if self.maze[c][r] else "0" for c in range(MAZE_COLUMNS))
                            for r in range(MAZE_ROWS)]
        self.calls = []
        self.maze_built = False
        return line


# --- scripts -----------------------------------------------------------------

def parse_key(name):
    if name in KEY_NAMES:
        return KEY_NAMES[name]
    if len(name) == 4 and name[:2] in ("0x", "0X"):
        return int(name[2:], 16)
    raise ValueError("unknown key " + name)


def parse_script(text):
    """[(slot, event, key)] from the replay tool's script format."""
    events = []
    for number, line in enumerate(text.splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        slot, what = int(words[0]), words[1]
        if events and slot < events[-1][0]:
            raise ValueError("line %d: slots must not decrease" % number)
        key = parse_key(words[2]) if what in ("down", "up") else 0
        events.append((slot, what, key))
    return events


class Session:
    """The program driven one slot at a time, as the replay tool drives it."""

    def __init__(self, seed, sound=True, resources=None):
        self.model = Model(seed, sound=sound, resources=resources)
        # The headless window is active from the start.
        self.model.window_proc(WM_ACTIVATEAPP, 1)
        self.slot = 0

    def step(self, events=()):
        """Handles one slot's events [(what, key)], then ticks when active.
        Returns the slot's state record, or None once the program has closed
        (the slot that closes it prints nothing)."""
        m = self.model
        if m.closed:
            return None
        for what, key in events:
            if what == "down":
                m.window_proc(WM_KEYDOWN, key)
            elif what == "up":
                m.window_proc(WM_KEYUP, key)
            elif what == "activate":
                m.window_proc(WM_ACTIVATEAPP, 1)
            elif what == "deactivate":
                m.window_proc(WM_ACTIVATEAPP, 0)
            elif what == "close":
                m.window_proc(WM_CLOSE)
            # lose-surfaces: the next copy absorbs the loss; no state changes.
            # check: a demo's state hash, which the model does not compute.
        if m.closed:
            return None
        ran = m.appActive != 0
        if ran:
            m.run_frame()
        line = m.state_line(self.slot, ran)
        self.slot += 1
        return line


def run(seed, ticks, events, sound=True, resources=None, session=None):
    """Yields one state record per slot until the slots run out or the
    program closes."""
    session = session or Session(seed, sound=sound, resources=resources)
    e = 0
    for slot in range(ticks):
        mine = []
        while e < len(events) and events[e][0] == slot:
            mine.append(events[e][1:])
            e += 1
        line = session.step(mine)
        if line is None:
            return
        yield line


def default_resources():
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                         "..", "..", "resources"))


def main():
    ap = argparse.ArgumentParser(description="Print the modelled state of every slot.")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--ticks", type=int, default=1000)
    ap.add_argument("--input")
    ap.add_argument("--no-sound", action="store_true")
    ap.add_argument("--resources", default=default_resources())
    args = ap.parse_args()
    events = []
    if args.input:
        with open(args.input) as f:
            events = parse_script(f.read())
    out = sys.stdout
    for line in run(args.seed, args.ticks, events, not args.no_sound, args.resources):
        out.write(json.dumps(line, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main()
