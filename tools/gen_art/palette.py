"""The colour tables, laid out by ranges so anyone can see where a colour lives.

Play palette (SPRITES, and BACK, which uses the very same table):

  index    range                     used for
  0        black                     transparent; only where nothing may show
  1-15     GREY       15 steps       treads, shells, metal, iron, lettering
  16-30    YELLOW     15 steps       player 1: tank, pips, banner, label
  31       NEAR_BLACK (0, 0, 15)     dark outlines, the dark floor
  32-47    RED        16 steps       player 2
  48-63    FIRE       16 steps       flames, dark red to white-yellow
  64-79    FLOOR      16 steps       the three stone floors
  80-223   WALLS      12 x 12        one ramp per wall family, dark to light
  224-239  PURPLE     16 steps       the bonus token
  240-255  SMOKE      16 steps       soft warm greys for smoke

Title palette (INTROPIC):

  0        black
  1-79     as the play palette (greys, yellow, red, fire ...) for the key help
  80-111   GOLD       the closed ramp the title screen rotates
  112-127  BRONZE     outline and bevel of the title lettering, the emblem
  128-255  as the play palette (unused by the picture)
"""


def lerp(a, b, t):
    return tuple(int(round(a[k] + (b[k] - a[k]) * t)) for k in range(3))


def ramp(n, stops):
    """n colours along a polyline of colour stops, first and last included."""
    out = []
    for i in range(n):
        t = i / (n - 1) * (len(stops) - 1)
        k = min(int(t), len(stops) - 2)
        out.append(lerp(stops[k], stops[k + 1], t - k))
    return out


BLACK = 0
GREY = 1          # 15 entries
YELLOW = 16       # 15 entries
NEAR_BLACK = 31
RED = 32          # 16 entries
FIRE = 48         # 16 entries
FLOOR = 64        # 16 entries
WALLS = 80        # 12 families of 12
WALL_STEPS = 12
PURPLE = 224      # 16 entries
SMOKE = 240       # 16 entries

GOLD = 80         # title palette: 32 entries
BRONZE = 112      # title palette: 16 entries

# Wall families in tile order, each a list of colour stops from dark to light.
WALL_STOPS = [
    # 0 red brick (dark mortar at the low end)
    [(40, 22, 20), (92, 30, 22), (150, 48, 32), (196, 84, 56), (236, 150, 112)],
    # 1 sandstone blocks
    [(74, 52, 28), (134, 100, 58), (188, 152, 96), (222, 194, 136), (248, 232, 184)],
    # 2 blue glazed tiles
    [(12, 22, 72), (24, 58, 150), (48, 108, 216), (110, 176, 248), (214, 238, 255)],
    # 3 green mossy stone
    [(34, 40, 36), (72, 82, 72), (108, 120, 102), (150, 160, 138), (204, 212, 188)],
    # 4 grey metal plate
    [(38, 44, 54), (78, 88, 102), (120, 132, 146), (168, 178, 190), (226, 232, 240)],
    # 5 wooden planks
    [(52, 28, 12), (98, 56, 24), (144, 90, 42), (186, 128, 66), (226, 178, 112)],
    # 6 purple crystal
    [(42, 12, 66), (86, 28, 136), (136, 60, 200), (186, 116, 240), (242, 214, 255)],
    # 7 dark basalt
    [(30, 32, 42), (52, 56, 70), (74, 80, 98), (104, 110, 130), (150, 156, 178)],
    # 8 copper panels
    [(64, 28, 12), (124, 60, 26), (178, 96, 46), (220, 140, 76), (252, 206, 150)],
    # 9 ice blocks
    [(48, 92, 136), (96, 156, 204), (146, 200, 236), (194, 232, 250), (246, 253, 255)],
    # 10 hazard stripes: six darks, then six yellows
    None,
    # 11 hedge
    [(12, 40, 14), (26, 72, 22), (46, 110, 34), (84, 152, 52), (160, 214, 100)],
]

HAZARD = ramp(6, [(30, 30, 34), (88, 88, 94)]) + ramp(6, [(178, 120, 0), (255, 214, 40)])

# The title's gold: (255, 255, 0) at 80 darkening to (179, 131, 0) at 96 and
# brightening back to (255, 255, 0) at 111. Down and up share their first five
# steps and step 12 (entries 80/111 ... 84/107 and 92/99 are equal); elsewhere
# the way up is slightly offset so that no other two entries coincide.
GOLD_TOP = (255, 255, 0)
GOLD_BOTTOM = (179, 131, 0)


def gold_ramp():
    import math

    def colour(t):  # t from 0 (top) to 16 (bottom)
        return lerp(GOLD_TOP, GOLD_BOTTOM, t / 16)

    down = [colour(k) for k in range(17)]           # entries 80 .. 96
    up = []                                         # entries 111 down to 96
    for m in range(16):
        if m <= 4:
            t = m
        elif m <= 12:
            t = m + 0.5 * math.sin(math.pi * (m - 4) / 8)
        else:
            t = 12 + (m - 12) * 4 / 3
        up.append(colour(t))
    entries = down + [up[m] for m in range(14, -1, -1)]  # 80..96, then 97..111
    assert len(entries) == 32
    return entries


GOLD_PAIRS = [(80, 111), (81, 110), (82, 109), (83, 108), (84, 107), (92, 99)]


def play_palette():
    pal = [(0, 0, 0)] * 256
    def put(start, colours):
        for k, c in enumerate(colours):
            pal[start + k] = c
    put(GREY, ramp(15, [(26, 26, 30), (92, 92, 98), (168, 168, 172), (250, 250, 250)]))
    put(YELLOW, ramp(15, [(56, 38, 0), (132, 96, 0), (214, 170, 10), (250, 222, 60),
                          (255, 246, 176)]))
    pal[NEAR_BLACK] = (0, 0, 15)
    put(RED, ramp(16, [(54, 4, 4), (124, 12, 12), (196, 28, 24), (240, 72, 56),
                       (255, 190, 176)]))
    put(FIRE, ramp(16, [(96, 8, 0), (190, 30, 0), (240, 96, 0), (255, 170, 16),
                        (255, 232, 96), (255, 255, 226)]))
    put(FLOOR, ramp(16, [(18, 19, 24), (40, 41, 46), (62, 62, 66), (84, 83, 86)]))
    for k, stops in enumerate(WALL_STOPS):
        put(WALLS + WALL_STEPS * k, HAZARD if stops is None else ramp(WALL_STEPS, stops))
    put(PURPLE, ramp(16, [(34, 4, 52), (84, 20, 128), (146, 56, 206), (206, 140, 248),
                          (246, 224, 255)]))
    put(SMOKE, ramp(16, [(44, 42, 44), (98, 94, 92), (156, 152, 148), (214, 212, 206),
                         (242, 242, 238)]))
    check_distinct(pal, 'play')
    return pal


def title_palette():
    pal = list(play_palette())
    for k, c in enumerate(gold_ramp()):
        pal[GOLD + k] = c
    bronze = ramp(16, [(24, 12, 2), (70, 38, 6), (128, 78, 14), (186, 130, 40),
                       (236, 200, 120), (255, 248, 214)])
    for k, c in enumerate(bronze):
        pal[BRONZE + k] = c
    # The gold may not show up anywhere else in the table.
    gold = set(pal[GOLD:GOLD + 32])
    for i, c in enumerate(pal):
        if not GOLD <= i < GOLD + 32:
            assert c not in gold, (i, c)
    return pal


def check_distinct(pal, name):
    seen = {}
    for i, c in enumerate(pal):
        assert c not in seen, '%s palette: entries %d and %d are both %r' % (name, seen[c], i, c)
        seen[c] = i


def verify_gold(pal):
    pairs = set(GOLD_PAIRS)
    for a in range(GOLD, GOLD + 32):
        for b in range(a + 1, GOLD + 32):
            same = pal[a] == pal[b]
            assert same == ((a, b) in pairs), (a, b, pal[a], pal[b])
    assert pal[80] == GOLD_TOP and pal[111] == GOLD_TOP and pal[96] == GOLD_BOTTOM


def wall(k, step):
    """Index of step (0 dark .. 11 light) of wall family k."""
    return WALLS + WALL_STEPS * k + max(0, min(WALL_STEPS - 1, step))


def luminance(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]
