"""The title picture (640 x 480): the gold title, the key help, the
dedication, the emblem and the credits, black everywhere else."""
import math

from PIL import Image

import draw as D
import palette as P

W, H = 640, 480

TITLE_BOX = (111, 12, 509, 91)        # right and bottom exclusive
HELP_BOX = (44, 141, 609, 261)
DEDICATION_BOX = (97, 336, 431, 369)
EMBLEM_BOX = (450, 308, 552, 398)
CREDITS_BOX = (29, 410, 171, 457)

DEDICATION = 'for everyone who ever shared a keyboard'
CREDITS = ['GRINDLOR', 'TWO TANKS, ONE MAZE', 'FREE SOFTWARE']

# Width of one gold band along x + y. The ramp holds 32 bands, so the
# highlight repeats every 32 * BAND pixels across the word.
BAND = 5


def fit_font(family, name, text, max_w, max_h, start, supersample=4, tracking=0,
             threshold=128):
    size = start
    while size > 6:
        m = D.trim(D.text_mask(text, D.font(family, name, size), supersample=supersample,
                               tracking=tracking, threshold=threshold))
        if m.w <= max_w and m.h <= max_h:
            return m
        size -= 1
    raise ValueError(text)


def title_lettering(img):
    x0, y0, x1, y1 = TITLE_BOX
    # Outline 2, drop shadow 3 more to the lower right.
    m = fit_font('urw', 'C059-Bold.otf', 'GRINDLOR', x1 - x0 - 8, y1 - y0 - 8, 90,
                 tracking=3)
    ox = x0 + 2 + (x1 - x0 - 7 - m.w) // 2
    oy = y0 + 2 + (y1 - y0 - 7 - m.h) // 2
    px = img.load()
    inner = D.crop_mask(m, (-6, -6, m.w + 6, m.h + 6))
    ring = inner.dilate(2, square=False)
    ox -= 6
    oy -= 6
    shadow = ring.shifted(3, 3)
    D.paint(img, shadow, ox, oy, P.BRONZE + 1)
    D.paint(img, ring, ox, oy, P.BRONZE + 3)
    # Inner ring of the outline a shade lighter: a rim.
    rim = inner.dilate(1, square=False).minus(inner)
    D.paint(img, rim, ox, oy, P.BRONZE + 5)
    for x, y in inner.points():
        X, Y = ox + x, oy + y
        # Bevel: the top-left edge catches the light, the bottom-right edge
        # is in shade; the face between holds the rotating gold.
        if not inner.get(x - 1, y - 1) or not inner.get(x, y - 1):
            px[X, Y] = P.BRONZE + 15
        elif not inner.get(x + 1, y + 1) or not inner.get(x, y + 1) or not inner.get(x + 1, y):
            px[X, Y] = P.BRONZE + 6
        else:
            px[X, Y] = P.GOLD + ((X + Y) // BAND) % 32
    return img


def small_text(text, size=11):
    """Small lettering: Liberation Sans Bold, hinted, one bit deep. Arrows
    come from DejaVu Sans Bold, which has them."""
    if text in ('\u2191', '\u2193', '\u2190', '\u2192'):
        return D.trim(D.text_mask(text, D.font('dejavu', 'DejaVuSans-Bold.ttf', size - 1)))
    return D.trim(D.text_mask(text, D.font('liberation', 'LiberationSans-Bold.ttf', size)))


def keycap(img, x, y, label):
    """A key: light label on a dark cap, CAP_H rows high from y."""
    m = small_text(label, 10)
    w = max(11, m.w + 5)
    px = img.load()
    for yy in range(y, y + CAP_H):
        for xx in range(x, x + w):
            edge_t = yy == y
            edge_b = yy == y + 10
            edge_l = xx == x
            edge_r = xx == x + w - 1
            if (edge_t or edge_b) and (edge_l or edge_r):
                continue                       # rounded corners
            if edge_t or edge_l:
                v = P.GREY + 9
            elif edge_b or edge_r:
                v = P.GREY + 2
            elif yy == y + 9:
                v = P.GREY + 4
            else:
                v = CAP_FACE
            px[xx, yy] = v
    D.paint(img, m, x + (w - m.w + 1) // 2, y + 1 + (9 - m.h) // 2, CAP_LABEL)
    return w


KEY_COLUMNS = [
    (44, 171, 'PLAYER 1', P.YELLOW + 11,
     [('R', 'FORWARD'), ('C', 'BACKWARD'), ('D', 'LEFT'), ('G', 'RIGHT'), ('A', 'FIRE')]),
    (233, 394, 'PLAYER 2', P.RED + 11,
     [('\u2191', 'FORWARD'), ('\u2193', 'BACKWARD'), ('\u2190', 'LEFT'), ('\u2192', 'RIGHT'),
      ('RETURN', 'FIRE')]),
    (456, 608, 'GAME', P.GREY + 13,
     [('F1', 'NEW GAME'), ('F2', 'SOUND ON/OFF'), ('F3', 'SWAP STEREO'), ('ESC', 'QUIT')]),
]


# What each key of the players' columns stands for, as controls/bindings.h
# numbers the actions.
ACTIONS = {'FORWARD': 0, 'BACKWARD': 1, 'LEFT': 2, 'RIGHT': 3, 'FIRE': 4}
CAP_H = 11
# The cap's face and its label, as the title palette has them.
CAP_FACE = P.GREY + 5
CAP_LABEL = P.GREY + 14


def key_caps(keys, x0):
    """Where each key's cap goes: (label, action, left, top, width)."""
    keyw = max(keycap_width(k) for k, _ in keys)
    caps = []
    for i, (k, action) in enumerate(keys):
        w = keycap_width(k)
        caps.append((k, action, x0 + (keyw - w) // 2 if len(k) == 1 else x0, 178 + 18 * i, w))
    return caps, keyw


def key_help(img):
    for x0, x1, heading, colour, keys in KEY_COLUMNS:
        hm = small_text(heading, 15)
        assert hm.h <= 13 and x0 + hm.w <= x1
        D.paint(img, hm, x0, 141 + (13 - hm.h) // 2, colour)
        # A thin rule under the heading, fading out to the right.
        px = img.load()
        for x in range(x0, x1):
            t = (x - x0) / (x1 - x0)
            if t < 0.9:
                px[x, 160] = colour - (0 if t < 0.45 else 3)
        caps, keyw = key_caps(keys, x0)
        for k, action, x, y, w in caps:
            keycap(img, x, y, k)
            am = small_text(action, 11)
            ax = x0 + keyw + 6
            assert ax + am.w <= x1 and am.h <= 11, (action, am.w, am.h)
            D.paint(img, am, ax, y + 1 + (8 - min(am.h, 8)) // 2, P.GREY + 12)


def keycap_width(label):
    return max(11, small_text(label, 10).w + 5)


def dedication(img):
    x0, y0, x1, y1 = DEDICATION_BOX
    # A low threshold keeps the thin strokes of the script whole.
    m = fit_font('urw', 'Z003-MediumItalic.otf', DEDICATION, x1 - x0 - 2, y1 - y0 - 2, 30,
                 threshold=72)
    ox = x0 + (x1 - x0 - m.w) // 2
    oy = y0 + (y1 - y0 - m.h) // 2
    D.paint(img, m, ox, oy, P.GREY + 10)


def emblem(img):
    """A round medal: ring, a small tank seen from above, a star. Left-right
    symmetric, since it is shown mirrored for half of each turn."""
    cx, cy = 500.0, 353.0
    R = 45.0
    px = img.load()
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        r = 11.0 if k % 2 == 0 else 4.6
        pts.append((math.cos(a) * r, math.sin(a) * r - 22.5))

    def in_star(x, y):
        inside = False
        for i in range(10):
            xa, ya = pts[i]
            xb, yb = pts[(i + 1) % 10]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                inside = not inside
        return inside

    def tank_part(x, y):
        """The game's tank, barrel up: tread bands with cross links, hull,
        round turret with a highlight, the barrel over it."""
        y -= 12
        if abs(x) <= 2.0 and -19 <= y < -2:
            return 'barrel_lit' if x < 0 and y < -7.5 else 'barrel'
        d2 = x * x + (y - 1) * (y - 1)
        if d2 <= 49:
            if d2 > 5.9 * 5.9:
                return 'ring'
            if x * x + (y + 2.0) * (y + 2.0) <= 3.2:
                return 'shine'
            return 'turret'
        if abs(x) <= 14 and -12 <= y <= 12:
            if abs(x) > 9:
                return 'link' if int(y + 40) % 3 == 0 else 'tread'
            if y < -9:
                return 'plate'
            return 'hull'
        return None

    def sample(x, y):
        d = math.hypot(x, y)
        if d > R:
            return 0
        if d > R - 1.4:
            return P.BRONZE + 2
        if d > R - 7.5:
            # The ring, a rounded band lit from the top left, with rivets.
            t = (R - 1.4 - d) / 6.1
            lit = -(x + y) / (d * math.sqrt(2))
            a = math.atan2(y, x)
            k = round(a / (math.pi / 8))
            rx, ry = math.cos(k * math.pi / 8) * (R - 4.4), math.sin(k * math.pi / 8) * (R - 4.4)
            if math.hypot(x - rx, y - ry) < 1.3:
                return P.BRONZE + 14
            v = 9 + lit * 3 + math.sin(t * math.pi) * 2.5
            return P.BRONZE + int(round(clamp(v, 4, 13)))
        if d > R - 8.8:
            return P.BRONZE + 2
        if in_star(x, y):
            return P.GREY + (14 if y < -22.5 else 11)
        part = tank_part(x, y)
        if part is not None:
            return {'barrel': P.YELLOW + 10, 'barrel_lit': P.YELLOW + 13,
                    'turret': P.YELLOW + 11, 'shine': P.YELLOW + 14, 'ring': P.NEAR_BLACK,
                    'plate': P.YELLOW + 10, 'hull': P.YELLOW + 7,
                    'tread': P.GREY + 3, 'link': P.GREY + 8}[part]
        # The field: deep red enamel, domed: rings of light round a point
        # above the middle.
        g = math.hypot(x, y + R * 0.55) / (R * 1.55)
        return P.RED + (6 if g < 0.3 else 5 if g < 0.48 else 4 if g < 0.66 else
                        3 if g < 0.84 else 2)

    for Y in range(EMBLEM_BOX[1], EMBLEM_BOX[3]):
        for X in range(EMBLEM_BOX[0], 500):
            counts = {}
            for sy in range(3):
                for sx in range(3):
                    v = sample(X + (sx + 0.5) / 3 - cx, Y + (sy + 0.5) / 3 - cy)
                    counts[v] = counts.get(v, 0) + 1
            if counts.get(0, 0) >= 5:
                continue
            best = max((c, v) for v, c in counts.items() if v != 0)
            px[X, Y] = best[1]
    # Exactly symmetric about the spin area's centre line (x 499.5): the
    # right half is the left half mirrored, light and all.
    for Y in range(EMBLEM_BOX[1], EMBLEM_BOX[3]):
        for X in range(EMBLEM_BOX[0], 500):
            px[999 - X, Y] = px[X, Y]
    # Outline the tank and star on the field.
    dark = []
    for Y in range(EMBLEM_BOX[1] + 1, EMBLEM_BOX[3] - 1):
        for X in range(EMBLEM_BOX[0] + 1, EMBLEM_BOX[2] - 1):
            v = px[X, Y]
            if P.RED <= v < P.RED + 16:
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    w = px[X + dx, Y + dy]
                    if P.GREY <= w < P.GREY + 15 or P.YELLOW <= w < P.YELLOW + 15:
                        dark.append((X, Y))
                        break
    for X, Y in dark:
        px[X, Y] = P.NEAR_BLACK


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def credits(img):
    x0, y0, x1, y1 = CREDITS_BOX
    colours = [P.YELLOW + 12, P.GREY + 12, P.GREY + 10]
    for i, line in enumerate(CREDITS):
        m = small_text(line, 11 if i else 12)
        assert m.w <= x1 - x0
        D.paint(img, m, x0 + (x1 - x0 - m.w) // 2, y0 + 4 + 15 * i, colours[i])


def build_intropic():
    img = Image.new('L', (W, H), 0)
    title_lettering(img)
    key_help(img)
    dedication(img)
    emblem(img)
    credits(img)
    return img


CAPS_NOTICE = """\
// Where the title picture's key caps lie and what each stands for, so that
// a key rebound can be drawn over its cap in the same look. Written by
// tools/gen_art/gen_art.py from the picture's own layout; do not edit.
#pragma once

#include <cstdint>

namespace frontend {

struct TitleCap {
    int player;  // 1 or 2
    int action;  // as controls/bindings.h numbers the actions
    uint32_t left, top, width, height;  // frame pixels
};

struct CapColour {
    uint8_t red, green, blue;
};

"""


def caps_header(palette):
    """The text of frontend/title_caps.h: the caps of the players' columns."""
    rows = []
    for player, (x0, _, _, _, keys) in enumerate(KEY_COLUMNS[:2], start=1):
        caps, _ = key_caps(keys, x0)
        for label, action, x, y, w in caps:
            assert x + w <= W and y + CAP_H <= H
            rows.append(f'    {{{player}, {ACTIONS[action]}, {x}, {y}, {w}, {CAP_H}}},\n')

    def rgb(index):
        r, g, b = palette[index]
        return f'{{{r}, {g}, {b}}}'

    return (CAPS_NOTICE + 'constexpr TitleCap TITLE_CAPS[] = {\n' + ''.join(rows) + '};\n\n'
            '// The cap\'s face and its label.\n'
            f'constexpr CapColour TITLE_CAP_COLOUR = {rgb(CAP_FACE)};\n'
            f'constexpr CapColour TITLE_CAP_LABEL_COLOUR = {rgb(CAP_LABEL)};\n\n'
            '}  // namespace frontend\n')
