"""The sprite sheet (640 x 254) and the background (640 x 480)."""
import math

from PIL import Image

import draw as D
import palette as P
import tanks
import tiles

W = 640
SHEET_H = 254

BOLD = ('dejavu', 'DejaVuSans-Bold.ttf')
SMALL = ('liberation', 'LiberationSans-Bold.ttf')


def put(img, rows, ox, oy):
    px = img.load()
    for y, row in enumerate(rows):
        for x, v in enumerate(row):
            if v:
                px[ox + x, oy + y] = v


def put_opaque(img, rows, ox, oy):
    px = img.load()
    for y, row in enumerate(rows):
        for x, v in enumerate(row):
            px[ox + x, oy + y] = v


def shell_image():
    """12 x 12, the ball in rows 1 to 10: the bottom row stays transparent."""
    tones = [P.GREY + k for k in (3, 5, 7, 8, 10, 12, 14)]
    return tiles.ball(12, 5.9, 5.6, 5.2, tones)


def capacity_image(player):
    tones = [tanks.player_tone(player, k) for k in (3, 5, 7, 9, 11, 13, 14)]
    return tiles.ball(12, 6, 6, 6, tones)


def health_image(player):
    """15 x 13: a segment of a bar. Row 0 stays transparent; neighbouring
    segments overlap by 5 pixels, so each shows its left 10 columns with a
    dark notch between, and the last one shows whole."""
    rows = [[0] * 15 for _ in range(13)]
    shades = [14, 13, 12, 11, 10, 9, 9, 8, 7, 6]
    for y in range(1, 13):
        for x in range(15):
            if y in (1, 12) or x in (0, 14):
                rows[y][x] = P.NEAR_BLACK
            elif x == 1:
                rows[y][x] = tanks.player_tone(player, 5)
            else:
                rows[y][x] = tanks.player_tone(player, shades[y - 2])
    return rows


def smoke_image(seed):
    """27 x 27: a soft lumpy cloud of grey, lighter on top, no hard outline."""
    size = 27
    rng = D.hash01
    blobs = [(13.5, 14.5, 7.5)]
    for i in range(6):
        a = (i / 6 + rng(seed, i, 1) * 0.12) * 2 * math.pi
        dist = 5 + rng(seed, i, 2) * 2.5
        r = 4.2 + rng(seed, i, 3) * 2.6
        blobs.append((13.5 + math.cos(a) * dist, 14 + math.sin(a) * dist * 0.75, r))
    out = [[0] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            best = None
            for bx, by, r in blobs:
                dx, dy = (x + 0.5 - bx) / r, (y + 0.5 - by) / r
                d = dx * dx + dy * dy
                if d < 1:
                    # Each lump is a little ball lit from above left.
                    h = math.sqrt(1 - d)
                    lit = 0.45 * h - 0.35 * dy - 0.15 * dx
                    best = lit if best is None else max(best, lit)
            if best is None:
                continue
            v = best + (13 - y) / 27 * 0.35
            out[y][x] = P.SMOKE + int(clamp(round(5 + v * 8), 3, 12))
    # Lone pixels sticking out of the rim go.
    for y in range(size):
        for x in range(size):
            if out[y][x]:
                nb = sum(1 for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                         if 0 <= x + dx < size and 0 <= y + dy < size and out[y + dy][x + dx])
                if nb <= 1:
                    out[y][x] = 0
    # The rim one step darker, so the puff reads on light walls too.
    rim = []
    for y in range(size):
        for x in range(size):
            if out[y][x] and any(not (0 <= x + dx < size and 0 <= y + dy < size)
                                 or not out[y + dy][x + dx]
                                 for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                rim.append((x, y))
    for x, y in rim:
        out[y][x] = max(P.SMOKE + 2, out[y][x] - 2)
    return out


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def flame_image(frame):
    """24 x 24: one frame of a fire burning on a wreck. Each frame has its own
    tongues, so the fire flickers rather than slides: white-yellow at the
    root, orange, red at the tips."""
    size = 24
    out = [[0] * size for _ in range(size)]
    n = D.fractal(500 + frame * 17, 32, [8, 4])
    tongues = D.Noise(900 + frame * 5, 32, 4)
    for x in range(size):
        cx = (x + 0.5 - 12) / 11.5
        prof = max(0.0, 1 - cx * cx)
        height = 23 * prof * (0.45 + 0.6 * tongues(x * 1.0 + frame * 3, 0.0))
        for y in range(size):
            up = size - y - 0.5
            wobble = (n(x * 1.0, y * 1.0) - 0.5) * 6
            top = height + wobble
            if up > top or top < 2:
                continue
            heat = (1 - up / max(top, 1)) * (1.05 - 0.45 * abs(cx))
            out[y][x] = P.FIRE + int(clamp(round(heat * 17) - 1, 0, 15))
    # A few embers above the tongues.
    for k in range(3):
        x = int(D.hash01(70 + frame, k, 1) * 18) + 3
        y = int(D.hash01(70 + frame, k, 2) * 7)
        if not out[y][x]:
            out[y][x] = P.FIRE + 9
    return out


def banner_fill(player, height):
    """Vertical gradient for banner letters: light top, dark bottom."""
    def f(x, y):
        t = 14 - int(y * 11 / max(1, height - 1))
        return tanks.player_tone(player, clamp(t, 3, 14))
    return f


def banner(img, player, oy):
    fnt = D.font(BOLD[0], BOLD[1], 23)
    m = D.trim(D.text_mask('PLAYER %d WINS!' % (player + 1), fnt, supersample=4, tracking=1))
    assert m.h <= 21 and m.w <= 402, (m.w, m.h)
    ox = (408 - m.w) // 2
    top = oy + 2 + (21 - m.h) // 2
    D.outlined_text(img, m, ox, top, banner_fill(player, m.h), P.NEAR_BLACK, width=2)


def prompt(img):
    fnt = D.font(SMALL[0], SMALL[1], 13)
    m = D.trim(D.text_mask('PRESS F1 FOR A NEW GAME', fnt))
    assert m.w <= 196 and m.h <= 14, (m.w, m.h)
    ox = 414 + (198 - m.w) // 2
    oy = 234 + (16 - m.h) // 2

    def fill(x, y):
        return P.GREY + (14 if y < m.h / 2 else 12)
    D.outlined_text(img, m, ox, oy, fill, P.NEAR_BLACK, width=1)


def build_sheet():
    img = Image.new('L', (W, SHEET_H), 0)
    frames = tanks.all_frames()
    for p in range(2):
        for h in range(16):
            for t in range(2):
                left = 78 * (h & 7) + 39 * t
                top = 78 * p + 39 * (h >> 3)
                put(img, frames[p][h][t], left, top)
    for k in range(17):
        put_opaque(img, tiles.tile_pixels(k), 32 * k, 156)
    put(img, shell_image(), 0, 190)
    for p in range(2):
        put(img, health_image(p), 15 + 22 * p, 188)
        put(img, capacity_image(p), 58 + 13 * p, 189)
        banner(img, p, 201 + 27 * p)
    for f in range(2):
        put(img, smoke_image(40 + f * 3), 415 + 29 * f, 201)
    for f in range(4):
        put(img, flame_image(f), 474 + 24 * f, 203)
    prompt(img)
    return img


def build_back():
    img = Image.new('L', (W, 480), 0)
    fnt = D.font(SMALL[0], SMALL[1], 17)
    for p, (x0, x1) in enumerate(((7, 127), (329, 442))):
        m = D.trim(D.text_mask('PLAYER %d' % (p + 1), fnt, supersample=1))
        assert m.w + 4 <= x1 - x0 and m.h + 4 <= 30, (m.w, m.h)
        ox = x1 - 2 - m.w         # right-aligned, next to the pips
        oy = 1 + (30 - m.h) // 2
        D.outlined_text(img, m, ox, oy, banner_fill(p, m.h), P.NEAR_BLACK, width=1,
                        shadow=(1, 1, P.NEAR_BLACK))
    return img
