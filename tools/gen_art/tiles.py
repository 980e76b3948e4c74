"""The seventeen 32 x 32 tiles: twelve walls, four floors, the bonus token.

Every wall and floor is computed from its coordinates modulo 32 (and from
noise that wraps every 32 pixels), so each tiles seamlessly with itself in all
four directions. Light comes from the top left: blocks get a light top and
left edge and a dark bottom and right edge.
"""
import math

import draw as D
import palette as P

T = 32


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def blocks(x, y, bw, bh, offset_rows=True):
    """Running-bond block layout: (block id, u, v) with u, v the position
    inside the block."""
    row = y // bh
    shift = (bw // 2) * (row % 2) if offset_rows else 0
    xx = (x + shift) % T
    col = xx // bw
    return (row % (T // bh), col % (T // bw)), xx % bw, y % bh


def bevel(u, v, w, h, light=1, dark=1):
    """+1 on the top and left edges, -1 on the bottom and right edges."""
    if u < light or v < light:
        return 1 if not (u >= w - dark or v >= h - dark) or (u < light and v < light) else 0
    if u >= w - dark or v >= h - dark:
        return -1
    return 0


def wall_brick(x, y, n):
    k = 0
    bid, u, v = blocks(x, y, 16, 8)
    if u == 15 or v == 7:
        return P.wall(k, 1 if (u + v) % 3 else 0)          # mortar
    base = 6 + int(round((D.hash01(11, *bid) - 0.5) * 2.5))
    e = bevel(u, v, 15, 7)
    t = base + 3 * e + int((n(x, y) - 0.5) * 3.2)
    return P.wall(k, clamp(t, 2, 11))


def wall_sandstone(x, y, n):
    k = 1
    bid, u, v = blocks(x, y, 32, 16)
    if v == 15 or u == 31:
        return P.wall(k, 2)
    if v == 0 or u == 0:
        return P.wall(k, 10)
    if v == 14 or u == 30:
        return P.wall(k, 4)
    grain = math.sin((y + n(x, y) * 6) * (2 * math.pi * 7 / T)) * 0.8
    t = 7 + int(round((n(x * 1.0, y) - 0.5) * 4 + grain))
    return P.wall(k, clamp(t, 5, 9))


def wall_glazed(x, y, n):
    k = 2
    u, v = x % 16, y % 16
    if u == 15 or v == 15:
        return P.wall(k, 1)
    if u == 0 or v == 0:
        return P.wall(k, 9)
    if u == 14 or v == 14:
        return P.wall(k, 3)
    # A gloss streak across the upper left of each tile.
    if 2 <= u + v <= 5 and u > 1 and v > 1:
        return P.wall(k, 11 if u + v in (3, 4) else 9)
    t = 6 + (1 if (u + v) < 12 else 0) - (1 if (u + v) > 22 else 0)
    t += int((n(x, y) - 0.5) * 2)
    return P.wall(k, clamp(t, 4, 8))


def voronoi(x, y, seed, count):
    """Distances to the nearest two of count seed points on a wrapping 32 x 32
    square: (nearest id, d1, d2)."""
    pts = voronoi.cache.get((seed, count))
    if pts is None:
        pts = [(D.hash01(seed, i, 1) * T, D.hash01(seed, i, 2) * T) for i in range(count)]
        voronoi.cache[(seed, count)] = pts
    best = []
    for i, (px, py) in enumerate(pts):
        dx = abs(x - px) % T
        dy = abs(y - py) % T
        dx = min(dx, T - dx)
        dy = min(dy, T - dy)
        best.append((math.hypot(dx, dy), i))
    best.sort()
    return best[0][1], best[0][0], best[1][0]


voronoi.cache = {}


def stone_cells(x, y, seed, count):
    """Cell id and where the pixel lies in it: 'gap', 'lit' edge, 'dark' edge
    or 'face', lit from the top left."""
    cid, d1, d2 = voronoi(x + 0.5, y + 0.5, seed, count)
    if d2 - d1 < 1.1:
        return cid, 'gap'
    # Compare with the neighbours up-left and down-right.
    ul = voronoi(x - 0.5, y - 0.5, seed, count)
    dr = voronoi(x + 1.5, y + 1.5, seed, count)
    if ul[0] != cid or ul[2] - ul[1] < 1.1:
        return cid, 'lit'
    if dr[0] != cid or dr[2] - dr[1] < 1.1:
        return cid, 'dark'
    return cid, 'face'


def wall_mossy(x, y, n):
    k = 3
    cid, where = stone_cells(x, y, 303, 8)
    moss = n(x, y)
    # Moss grows in the joints and creeps over the shaded sides of stones.
    if where == 'gap':
        return P.wall(11, 2 if moss > 0.45 else 1)
    if (where == 'dark' and moss > 0.45) or (where == 'face' and moss > 0.66):
        # Smooth patches, not per-pixel speckle, which reads as mud at 1x.
        return P.wall(11, 5 if moss > 0.6 else 4)
    base = 6 + int((D.hash01(7, cid) - 0.5) * 3)
    t = base + {'lit': 3, 'dark': -2, 'face': 0}[where]
    return P.wall(k, clamp(t, 2, 11))


def wall_metal(x, y, n):
    k = 4
    u, v = x % 16, y % 16
    if u == 15 or v == 15:
        return P.NEAR_BLACK
    if u == 0 or v == 0:
        return P.wall(k, 10)
    if u == 14 or v == 14:
        return P.wall(k, 3)
    # Rivets near the corners of each plate.
    for rx, ry in ((3, 3), (12, 3), (3, 12), (12, 12)):
        dx, dy = u - rx, v - ry
        if dx * dx + dy * dy <= 1:
            return P.wall(k, 11 if dx + dy < 0 else (4 if dx + dy > 0 else 9))
        if (dx, dy) in ((1, 1), (2, 1), (1, 2)):
            return P.wall(k, 4)
    t = 7 + (1 if ((x + 2 * y) % 8 == 0) else 0) + int((n(x, y) - 0.5) * 2)
    return P.wall(k, clamp(t, 5, 9))


def wall_wood(x, y, n):
    k = 5
    # Vertical planks 8 wide, an iron band across at rows 12 to 17.
    if 12 <= y % 32 <= 17:
        v = y % 32 - 12
        if v == 0:
            return P.GREY + 9
        if v == 5:
            return P.NEAR_BLACK
        if v == 4:
            return P.GREY + 2
        # Bolts on the band, one per plank.
        if x % 8 == 3 and v in (2, 3):
            return P.GREY + (11 if v == 2 else 4)
        return P.GREY + 6
    u = x % 8
    plank = (x // 8) % 4
    if u == 7:
        return P.NEAR_BLACK if (y % 32) != 11 else P.wall(k, 0)
    if u == 0:
        return P.wall(k, 9)
    if u == 6:
        return P.wall(k, 3)
    grain = math.sin((y + plank * 11) * (2 * math.pi * 2 / T) + n(x, y) * 5 + u * 0.6)
    t = 6 + int(round(grain * 1.3)) + (1 if D.hash01(5, plank) > 0.5 else 0)
    # A knot in two of the planks.
    if plank in (1, 2) and ((u - 3) ** 2 + ((y - (6 if plank == 1 else 25)) % 32) ** 2) <= 2:
        t = 2
    return P.wall(k, clamp(t, 3, 9))


def wall_crystal(x, y, n):
    k = 6
    # Diamond facets: each 16 x 16 cell is cut into four triangles, each lit
    # by where it faces.
    u, v = x % 16, y % 16
    if u == v or u + v == 15:
        return P.wall(k, 11 if (u < 8 and v < 8) else 2)
    if u == 0 or v == 0:
        return P.wall(k, 1)
    if v < u and u + v < 15:
        t = 9      # top facet, faces the light
    elif v < u:
        t = 5      # right
    elif u + v < 15:
        t = 7      # left
    else:
        t = 3      # bottom
    # Sparkles.
    if D.hash01(66, x % T, y % T) > 0.975:
        t = 11
    t += int((n(x, y) - 0.5) * 2)
    return P.wall(k, clamp(t, 1, 11))


HEX_CENTRES = [(cx + (8 if r % 2 else 0) + (D.hash01(717, r, cx) - 0.5) * 2,
                r * 8 + (D.hash01(718, r, cx) - 0.5) * 1.5)
               for r in range(4) for cx in (0, 16)]


def hex_cell(x, y):
    best = []
    for i, (px, py) in enumerate(HEX_CENTRES):
        dx = abs(x - px) % T
        dy = abs(y - py) % T
        dx = min(dx, T - dx)
        dy = min(dy, T - dy) * 1.25
        best.append((math.hypot(dx, dy), i))
    best.sort()
    return best[0][1], best[1][0] - best[0][0]


def wall_basalt(x, y, n):
    """Basalt columns seen from above: close-set hexagons, the top face of
    each lit from the top left."""
    k = 7
    cid, margin = hex_cell(x + 0.5, y + 0.5)
    if margin < 0.9:
        return P.NEAR_BLACK
    up, upm = hex_cell(x - 0.5, y - 0.5)
    dn, dnm = hex_cell(x + 1.5, y + 1.5)
    base = 6 + int(round((D.hash01(77, cid) - 0.5) * 3))
    if up != cid or upm < 0.9:
        t = base + 4
    elif dn != cid or dnm < 0.9:
        t = base - 3
    else:
        t = base + int((n(x * 2.0, y * 2.0) - 0.5) * 3)
    return P.wall(k, clamp(t, 2, 11))


def wall_copper(x, y, n):
    k = 8
    u, v = x % 16, y % 16
    if u == 15 or v == 15:
        return P.wall(k, 0)
    if u == 0 or v == 0:
        return P.wall(k, 11)
    if u == 1 or v == 1:
        return P.wall(k, 9)
    if u == 14 or v == 14:
        return P.wall(k, 2)
    if u == 13 or v == 13:
        return P.wall(k, 4)
    # Verdigris in the lower corners and a brushed sheen.
    if n(x, y) > 0.64 and (u > 8 or v > 8):
        return P.wall(9, 3 + (1 if (x + y) % 2 else 0))
    sheen = 1 if abs(((u - v) % 16) - 8) < 2 else 0
    t = 6 + sheen + int((n(x * 3.0, y) - 0.5) * 2)
    return P.wall(k, clamp(t, 5, 8))


def wall_ice(x, y, n):
    k = 9
    bid, u, v = blocks(x, y, 16, 16)
    if u == 15 or v == 15:
        return P.wall(k, 1)
    if u == 0 or v == 0:
        return P.wall(k, 11)
    if u == 14 or v == 14:
        return P.wall(k, 4)
    # A crack across some blocks.
    seed = D.hash01(99, *bid)
    if seed > 0.4 and abs((u - 2) * (0.5 + seed) - (v - 3)) < 0.6 and 2 < u < 12:
        return P.wall(k, 3)
    t = 8 - (1 if u + v > 18 else 0) + (1 if u + v < 7 else 0)
    t += int((n(x, y) - 0.5) * 2)
    return P.wall(k, clamp(t, 5, 10))


def wall_hazard(x, y, n):
    # Diagonal stripes, 8 pixels each, framed by a bevelled steel edge at the
    # top and bottom of the tile.
    v = y % 32
    if v == 0:
        return P.GREY + 10
    if v == 1 or v == 30:
        return P.GREY + 6
    if v == 31:
        return P.NEAR_BLACK
    s = (x + y) % 16
    if s < 8:
        t = 10 if s == 0 else (8 if s == 7 else 9)
        t += int((n(x, y) - 0.5) * 2)
        return P.wall(10, clamp(t, 7, 11))
    t = 3 if s == 8 else (1 if s == 15 else 2)
    return P.wall(10, t)


def wall_hedge(x, y, n):
    k = 11
    v = n(x, y)
    leaf = D.hash01(1111, (x % T) // 2 + ((y % T) // 2) * 16, 0)
    # Clumps: darker hollows where the noise dips, leaves lit from above left.
    if v < 0.36:
        t = 1 if v < 0.30 else 2
    else:
        t = 4 + int((v - 0.36) * 14)
        if leaf > 0.8:
            t += 2
        elif leaf < 0.15:
            t -= 2
    # A light rim on the upper left of each clump.
    if n(x - 1, y - 1) < 0.36 <= v:
        t = 9
    return P.wall(k, clamp(t, 0, 10))


WALLS = [wall_brick, wall_sandstone, wall_glazed, wall_mossy, wall_metal, wall_wood,
         wall_crystal, wall_basalt, wall_copper, wall_ice, wall_hazard, wall_hedge]


def floor_cobbles(x, y, n):
    cid, where = stone_cells(x, y, 1212, 9)
    if where == 'gap':
        return P.FLOOR + 2
    base = 5 + int((D.hash01(12, cid) - 0.5) * 2.5)
    t = base + {'lit': 1, 'dark': -1, 'face': 0}[where]
    t += int((n(x * 2.0, y * 2.0) - 0.5) * 2)
    return P.FLOOR + clamp(t, 3, 7)


def floor_flags(x, y, n):
    bid, u, v = blocks(x, y, 16, 16, offset_rows=True)
    if u == 15 or v == 15:
        return P.FLOOR + 1
    if u == 0 or v == 0:
        return P.FLOOR + 7
    t = 5 + int((D.hash01(13, *bid) - 0.5) * 2) + int((n(x, y) - 0.5) * 3)
    if D.hash01(14, x % T, y % T) > 0.96:
        t -= 2
    return P.FLOOR + clamp(t, 2, 7)


def floor_gravel(x, y, n):
    h = D.hash01(15, x % T, y % T)
    t = 4 + int((n(x, y) - 0.5) * 3)
    if h > 0.85:
        t += 2
        if D.hash01(15, (x - 1) % T, (y - 1) % T) > 0.85:
            t += 1
    elif h < 0.12:
        t -= 2
    return P.FLOOR + clamp(t, 0, 8)


FLOORS = [floor_cobbles, floor_flags, floor_gravel]


def tile_pixels(k):
    """32 rows of 32 indices for tile k, 0 to 16."""
    if k == 15:
        return [[P.NEAR_BLACK] * T for _ in range(T)]
    if k == 16:
        return bonus_token()
    f = WALLS[k] if k < 12 else FLOORS[k - 12]
    n = D.fractal(1000 + k, T, [16, 8, 4])
    px = [[f(x, y, n) for x in range(T)] for y in range(T)]
    # Seamless: the pattern must repeat exactly one tile further on, in
    # either direction, or neighbouring cells would show a seam.
    for a in range(T):
        for b in range(T):
            assert f(a + T, b, n) == px[b][a] and f(a, b + T, n) == px[b][a], (k, a, b)
    return px


def ball(size, cx, cy, r, tones, outline=P.NEAR_BLACK):
    """A shaded ball lit from the top left. tones: indices dark to light.
    Returns size rows of indices, 0 outside."""
    out = [[0] * size for _ in range(size)]
    lx, ly, lz = -0.55, -0.6, 0.58
    for y in range(size):
        for x in range(size):
            # 4 x 4 samples decide coverage.
            inside = 0
            for sy in range(4):
                for sx in range(4):
                    dx = x + (sx + 0.5) / 4 - cx
                    dy = y + (sy + 0.5) / 4 - cy
                    if dx * dx + dy * dy <= r * r:
                        inside += 1
            if inside < 8:
                continue
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = math.hypot(dx, dy)
            if d > r - 1.0:
                out[y][x] = outline
                continue
            nz = math.sqrt(max(0.0, 1 - (d / r) ** 2))
            lum = (dx / r) * lx + (dy / r) * ly + nz * lz
            lum = clamp(lum, 0.0, 1.0)
            # A little specular spot.
            if lum > 0.96:
                lum = 1.0
            i = int(round(lum * (len(tones) - 1)))
            out[y][x] = tones[i]
    return out


def bonus_token():
    """A shell with a plus-one mark on a purple square, ringed by one
    transparent pixel."""
    px = [[0] * T for _ in range(T)]
    for y in range(1, T - 1):
        for x in range(1, T - 1):
            if x == 1 or y == 1:
                t = 13
            elif x == T - 2 or y == T - 2:
                t = 2
            elif x == 2 or y == 2:
                t = 10
            elif x == T - 3 or y == T - 3:
                t = 4
            else:
                t = 7 - (1 if x + y > 34 else 0) + (1 if x + y < 20 else 0)
            px[y][x] = P.PURPLE + t
    # The shell, a grey ball on the left.
    shell = ball(12, 6, 6, 6, [P.GREY + k for k in (3, 5, 7, 9, 11, 13, 14)])
    for y in range(12):
        for x in range(12):
            if shell[y][x]:
                px[10 + y][4 + x] = shell[y][x]
    # "+1" in light yellow with a dark outline, strokes two pixels wide.
    plus = ["..##..",
            "..##..",
            "######",
            "######",
            "..##..",
            "..##.."]
    one = ["..##",
           ".###",
           "####",
           "..##",
           "..##",
           "..##",
           "..##",
           "..##",
           "..##"]
    glyph = set()
    for y, row in enumerate(plus):
        for x, c in enumerate(row):
            if c == '#':
                glyph.add((16 + x, 13 + y))
    for y, row in enumerate(one):
        for x, c in enumerate(row):
            if c == '#':
                glyph.add((23 + x, 11 + y))
    for (x, y) in glyph:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if (x + dx, y + dy) not in glyph:
                    px[y + dy][x + dx] = P.NEAR_BLACK
    for (x, y) in glyph:
        px[y][x] = P.YELLOW + (14 if (x, y - 1) not in glyph or (x - 1, y) not in glyph else 11)
    return px
