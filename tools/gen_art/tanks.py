"""The tank: drawn once at 8x with the barrel up, rotated, reduced by majority.

The drawing is a map of parts (tread, links, hull, turret ...). Each rotated
map is reduced to 39 x 39 by taking, per output pixel, the most common part
among the 64 covered pixels; a pixel is left transparent only when most of its
area is background. Light, shadow and outline are then put on at 1x, so they
stay one crisp pixel wide and always come from the top left whatever the
heading.
"""
import math

from PIL import Image, ImageDraw

import palette as P

S = 8           # drawing scale
N = 39          # frame size
BG, TREAD, LINK, HULL, DECK, TURRET, BARREL, HATCH, MUZZLE = range(9)
HEIGHT = {BG: 0, TREAD: 1, LINK: 1, HULL: 2, DECK: 2, TURRET: 3, BARREL: 3, HATCH: 4,
          MUZZLE: 3}


def _u(v):
    """Frame units (centre at 0, 0) to drawing pixels."""
    return (v + N / 2) * S


def draw_master(tread_frame):
    img = Image.new('L', (N * S, N * S), BG)
    d = ImageDraw.Draw(img)

    def rect(x0, y0, x1, y1, part, r=0):
        box = [_u(x0), _u(y0), _u(x1) - 1, _u(y1) - 1]
        if r:
            d.rounded_rectangle(box, radius=r * S, fill=part)
        else:
            d.rectangle(box, fill=part)

    def circle(cx, cy, r, part):
        d.ellipse([_u(cx - r), _u(cy - r), _u(cx + r) - 1, _u(cy + r) - 1], fill=part)

    # Treads: two bands with cross links every 4 pixels; the second frame
    # shifts the links by half a link.
    for x0 in (-13.0, 7.0):
        rect(x0, -14, x0 + 6, 14, TREAD, r=1.5)
        y = -14 + 0.5 + 2 * tread_frame
        while y < 13.5:
            rect(x0 + 0.9, max(y, -13.4), x0 + 5.1, min(y + 2, 13.4), LINK)
            y += 4
    # Hull between the treads, a little longer at the front.
    rect(-8.5, -12.5, 8.5, 13, HULL, r=2)
    # Engine deck at the rear: three grille slots.
    for k in range(3):
        rect(-5.5, 7 + 2 * k, 5.5, 8 + 2 * k, DECK)
    # Turret, hatch, barrel with a muzzle brake reaching the frame's edge.
    rect(-2, -18, 2, -3, BARREL)
    rect(-2.8, -19.5, 2.8, -16.2, MUZZLE)
    circle(0, 0.5, 7, TURRET)
    circle(2.2, 2.6, 2.1, HATCH)
    return img


def reduce(img, size=N):
    """Majority reduction of a part map to size x size."""
    px = img.load()
    src = img.size[0]
    out = [[BG] * size for _ in range(size)]
    for oy in range(size):
        for ox in range(size):
            counts = {}
            ys = range(oy * src // size, (oy + 1) * src // size)
            xs = range(ox * src // size, (ox + 1) * src // size)
            for y in ys:
                for x in xs:
                    v = px[x, y]
                    counts[v] = counts.get(v, 0) + 1
            if counts.get(BG, 0) * 2 > len(ys) * len(xs):
                continue
            best = max((c, HEIGHT[p], p) for p, c in counts.items() if p != BG)
            out[oy][ox] = best[2]
    return out


def tank_parts(heading, tread_frame):
    m = draw_master(tread_frame)
    if heading:
        # Headings turn clockwise; PIL turns anticlockwise.
        m = m.rotate(-22.5 * heading, resample=Image.NEAREST, center=(N * S / 2, N * S / 2),
                     fillcolor=BG)
    return reduce(m)


def player_tone(player, level):
    """Tone 0 (dark) to 14 (light) of a player's ramp."""
    if player == 0:
        return P.YELLOW + level
    return P.RED + level + (1 if level >= 8 else 0)


def shade(parts, player):
    """Index pixels of one frame from its part map."""
    N = len(parts)

    def part(x, y):
        if 0 <= x < N and 0 <= y < N:
            return parts[y][x]
        return BG

    tones = {
        # part: (dark edge, base, light edge)
        HULL: (3, 7, 11),
        DECK: (2, 4, 6),
        TURRET: (3, 11, 14),
        HATCH: (6, 9, 13),
        BARREL: (4, 10, 13),
    }
    grey = {TREAD: (P.GREY + 1, P.GREY + 3, P.GREY + 5),
            LINK: (P.GREY + 4, P.GREY + 6, P.GREY + 8),
            MUZZLE: (P.GREY + 3, P.GREY + 6, P.GREY + 9)}
    out = [[P.BLACK] * N for _ in range(N)]
    for y in range(N):
        for x in range(N):
            p = parts[y][x]
            if p == BG:
                continue
            if BG in (part(x - 1, y), part(x + 1, y), part(x, y - 1), part(x, y + 1)):
                out[y][x] = P.NEAR_BLACK
                continue
            h = HEIGHT[p]
            lit = HEIGHT[part(x - 1, y)] < h or HEIGHT[part(x, y - 1)] < h
            dark = HEIGHT[part(x + 1, y)] < h or HEIGHT[part(x, y + 1)] < h
            # Something taller up and to the left casts a shadow here.
            shadowed = HEIGHT[part(x - 1, y - 1)] > h or HEIGHT[part(x - 2, y - 2)] > h
            k = 1
            if dark:
                k = 0
            elif lit:
                k = 2
            if shadowed and k > 0:
                k -= 1
            if p in grey:
                out[y][x] = grey[p][k]
            else:
                t = tones[p][k]
                if shadowed and k == 0:
                    t -= 1
                out[y][x] = player_tone(player, t)
    return out


def all_frames():
    """frames[player][heading][tread] -> 39 x 39 index rows."""
    parts = {(h, t): tank_parts(h, t) for h in range(16) for t in range(2)}
    return [[[shade(parts[(h, t)], p) for t in range(2)] for h in range(16)] for p in range(2)]
