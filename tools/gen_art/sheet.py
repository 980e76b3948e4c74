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


# The tongues of each flame frame: (centre x, height, half width at the root,
# lean of the tip). Heights and leans change from frame to frame, so the fire
# flickers rather than slides.
FLAME_TONGUES = [
    [(6.5, 13, 4.5, -2.0), (12.0, 21, 6.0, 1.0), (17.5, 15, 4.5, 2.5)],
    [(5.5, 16, 4.5, -1.0), (11.5, 18, 6.0, -1.5), (18.0, 19, 4.5, 1.5)],
    [(7.0, 19, 5.0, -2.5), (12.5, 23, 5.5, 2.0), (18.5, 12, 4.0, 1.0)],
    [(6.0, 11, 4.0, -1.5), (11.0, 20, 6.0, -0.5), (17.0, 17, 5.0, 3.0)],
]


def flame_image(frame):
    """24 x 24: one frame of a fire burning on a wreck: pointed tongues in
    bands of colour, white-yellow in the core, yellow, orange, and a dark red
    rim that keeps the fire readable on the yellow tank and on light walls."""
    size = 24
    out = [[0] * size for _ in range(size)]
    n = D.fractal(500 + frame * 17, 32, [8, 4])
    for y in range(size):
        for x in range(size):
            heat = 0.0
            for cx, height, hw, lean in FLAME_TONGUES[frame]:
                up = size - y - 0.5
                if up >= height:
                    continue
                t = up / height
                # A tongue: full width low down, narrowing to a point, its tip
                # bent sideways.
                w = hw * (1 - t) ** 0.8 * (1 + 0.25 * math.sin(t * math.pi))
                mid = cx + lean * t * t
                if w <= 0:
                    continue
                across = abs(x + 0.5 - mid) / w
                if across >= 1:
                    continue
                heat = max(heat, (1 - across) * (1 - 0.85 * t))
            if heat <= 0:
                continue
            heat += (n(x * 1.0, y * 1.0) - 0.5) * 0.12
            if heat < 0.1:
                tone = 1
            elif heat < 0.22:
                tone = 4
            elif heat < 0.36:
                tone = 7
            elif heat < 0.5:
                tone = 10
            elif heat < 0.64:
                tone = 12
            else:
                tone = 15
            out[y][x] = P.FIRE + tone
    # Lone pixels sticking out of the edge go; a few sparks rise above.
    for y in range(size):
        for x in range(size):
            if out[y][x]:
                nb = sum(1 for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                         if 0 <= x + dx < size and 0 <= y + dy < size and out[y + dy][x + dx])
                if nb <= 1:
                    out[y][x] = 0
    for k in range(3):
        x = int(D.hash01(70 + frame, k, 1) * 18) + 3
        y = int(D.hash01(70 + frame, k, 2) * 6)
        if not any(out[yy][xx] for yy in range(max(0, y - 1), min(size, y + 2))
                   for xx in range(max(0, x - 1), min(size, x + 2))):
            out[y][x] = P.FIRE + 11
    return out


def banner_fill(player, height):
    """Vertical gradient for banner letters: light top, dark bottom."""
    def f(x, y):
        t = 13 - int(y * 7 / max(1, height - 1))
        return tanks.player_tone(player, clamp(t, 3, 14))
    return f


def banner(img, player, oy):
    fnt = D.font(BOLD[0], BOLD[1], 23)
    m = D.trim(D.text_mask('PLAYER %d WINS!' % (player + 1), fnt, supersample=4, tracking=1))
    assert m.h <= 21 and m.w <= 402, (m.w, m.h)
    ox = (408 - m.w) // 2
    top = oy + 2 + (21 - m.h) // 2
    D.outlined_text(img, m, ox, top, bevelled_fill(m, player), P.NEAR_BLACK, width=2)


def bevelled_fill(m, player):
    """Banner letters: light top, darker bottom, and a one-pixel lip on
    every stroke (bright along its top, dark along its bottom), so the strokes
    stay apart even where the outline vanishes on a dark floor."""
    grad = banner_fill(player, m.h)

    def f(x, y):
        if not m.get(x, y - 1):
            return tanks.player_tone(player, 14)
        if not m.get(x, y + 1):
            return tanks.player_tone(player, 4)
        return grad(x, y)
    return f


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
