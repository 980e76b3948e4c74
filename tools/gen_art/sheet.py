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
    """27 x 27: a soft lumpy cloud, lighter on top."""
    size = 27
    rng = D.hash01
    blobs = []
    for i in range(7):
        a = rng(seed, i, 1) * 2 * math.pi
        dist = 3 + rng(seed, i, 2) * 5
        r = 4.5 + rng(seed, i, 3) * 3.2
        blobs.append((13 + math.cos(a) * dist, 14 + math.sin(a) * dist * 0.8, r))
    blobs.append((13, 14, 7))
    out = [[0] * size for _ in range(size)]
    n = D.fractal(seed, 32, [8, 4])
    for y in range(size):
        for x in range(size):
            best = -1
            for bx, by, r in blobs:
                d = math.hypot(x + 0.5 - bx, y + 0.5 - by) / r
                if d < 1:
                    # Height of this lump, and its light from the top left.
                    h = math.sqrt(1 - d * d)
                    lit = h * 0.6 + ((bx - x) + (by - y) * 1.3) / r * 0.25
                    best = max(best, lit)
            if best < 0:
                continue
            v = best + (n(x, y) - 0.5) * 0.35 + (13 - y) / 27 * 0.5
            t = int(clamp(2 + v * 10, 1, 15))
            out[y][x] = P.SMOKE + t
    # Feather the rim: lone pixels sticking out go.
    for y in range(size):
        for x in range(size):
            if out[y][x]:
                nb = sum(1 for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                         if 0 <= x + dx < size and 0 <= y + dy < size and out[y + dy][x + dx])
                if nb <= 1:
                    out[y][x] = 0
    return out


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def flame_image(frame):
    """24 x 24: one frame of a fire burning on a wreck. Each frame has its own
    tongues (they flicker rather than slide)."""
    size = 24
    out = [[0] * size for _ in range(size)]
    n = D.fractal(500 + frame * 17, 32, [8, 4, 2])
    heights = [0.8, 1.0, 0.75, 0.92][frame]
    for y in range(size):
        for x in range(size):
            cx = (x + 0.5 - 12) / 10.5
            up = (size - y - 0.5) / size          # 0 at the bottom, 1 at the top
            # Base heat: strongest low in the middle, thinning upwards.
            heat = (1 - cx * cx) * (1.25 - up / heights) - 0.15
            heat += (n(x * 1.0, y * 1.6 + frame * 9) - 0.5) * 1.1
            # Tongues: a few narrow columns reach higher.
            tongue = math.cos((cx * 2.6 + frame * 1.7) * math.pi) * 0.25 * up
            heat += tongue
            if heat <= 0.05:
                continue
            t = int(clamp(heat * 16, 0, 15))
            out[y][x] = P.FIRE + t
    # Dark red rim where the flame meets the air.
    for y in range(size):
        for x in range(size):
            if out[y][x] and out[y][x] > P.FIRE + 3:
                for dx, dy in ((1, 0), (-1, 0), (0, -1)):
                    xx, yy = x + dx, y + dy
                    if 0 <= xx < size and 0 <= yy < size and not out[yy][xx]:
                        out[y][x] = P.FIRE + 2
                        break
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
    fnt = D.font(BOLD[0], BOLD[1], 11)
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
    fnt = D.font(BOLD[0], BOLD[1], 15)
    for p, (x0, x1) in enumerate(((7, 127), (329, 442))):
        m = D.trim(D.text_mask('PLAYER %d' % (p + 1), fnt, supersample=1))
        assert m.w + 4 <= x1 - x0 and m.h + 4 <= 30, (m.w, m.h)
        ox = x1 - 2 - m.w         # right-aligned, next to the pips
        oy = 1 + (30 - m.h) // 2
        D.outlined_text(img, m, ox, oy, banner_fill(p, m.h), P.NEAR_BLACK, width=1,
                        shadow=(1, 1, P.NEAR_BLACK))
    return img
