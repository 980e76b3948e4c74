"""The tank: drawn once at 8x with the barrel up, rotated, reduced by majority.

The drawing is a map of parts (tread, links, hull, turret ...). Each rotated
map is reduced to 39 x 39 by taking, per output pixel, the most common part
among the 64 covered pixels; a pixel is left transparent only when most of its
area is background. Outline, light and shadow are then put on at 1x, so they
stay one crisp pixel wide and always come from the top left whatever the
heading. The turret is round and sits on the frame's centre, so it is shaded
from its distance to the centre and looks the same in every heading.

Sizes at 1x with the barrel up (the frame's centre is the middle of pixel 19):
treads 5 wide and 31 long, hull 17 wide between them, so the body is 27 x 31;
its corners are rounded enough that no heading pushes them out of the frame.
"""
import math

from PIL import Image, ImageDraw

import palette as P

S = 8           # drawing scale
N = 39          # frame size
(BG, TREAD, LINK, HULL, DECK, PLATE, TURRET, BARREL, MUZZLE) = range(9)
# Heights decide light and shadow between parts: what stands higher is lit on
# its top and left edges and casts a shadow down and to the right.
HEIGHT = {BG: 0, TREAD: 2, LINK: 3, HULL: 4, DECK: 4, PLATE: 4, TURRET: 6, BARREL: 7,
          MUZZLE: 7}
# Parts that get a dark outline wherever they meet anything lower, not just
# the background: the turret and the gun stand out crisply from the hull.
INKED = (TURRET, BARREL, MUZZLE)

TURRET_R = 6.9
LINK_PERIOD = 4         # pixels from one tread link to the next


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

    # Treads: two bands with a cross link every LINK_PERIOD pixels, two pixels
    # thick; the second frame shifts the links by half a link.
    for x0 in (-13.5, 8.5):
        rect(x0, -15.5, x0 + 5, 15.5, TREAD, r=3)
        y = -15.5 - LINK_PERIOD + (LINK_PERIOD // 2) * tread_frame
        while y < 15.5:
            y0, y1 = max(y, -14.6), min(y + 2, 14.6)
            if y0 < y1:
                rect(x0, y0, x0 + 5, y1, LINK)
            y += LINK_PERIOD
    # Hull between the treads, a pixel shorter than them at both ends.
    rect(-8.5, -14.5, 8.5, 14.5, HULL, r=1.5)
    # A raised front plate and an engine deck of three slots at the rear.
    rect(-6.5, -12.5, 6.5, -9.5, PLATE)
    for k in range(3):
        rect(-5.5, 8.5 + 2 * k, 5.5, 9.5 + 2 * k, DECK)
    # Round turret; the barrel lies on it and reaches the frame's edge, its
    # last pixels a darker muzzle. (A wider muzzle brake turns into a fork
    # at the slanted headings.)
    circle(0, 0, TURRET_R, TURRET)
    rect(-2.5, -17, 2.5, -3.5, BARREL)
    rect(-2.5, -19.5, 2.5, -17, MUZZLE)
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


def turret_disc():
    """The turret's pixels at 1x: centres within TURRET_R of the frame's
    centre (the same test as the majority reduction of the drawn circle)."""
    c = (N - 1) / 2
    return {(x, y) for y in range(N) for x in range(N)
            if math.hypot(x - c, y - c) <= TURRET_R}


def tank_parts(heading, tread_frame):
    m = draw_master(tread_frame)
    if heading:
        # Headings turn clockwise; PIL turns anticlockwise.
        m = m.rotate(-22.5 * heading, resample=Image.NEAREST, center=(N * S / 2, N * S / 2),
                     fillcolor=BG)
    parts = reduce(m)
    # The turret is round in every heading: its disc is fixed at 1x, so the
    # rotation cannot make it lumpy.
    disc = turret_disc()
    for y in range(N):
        for x in range(N):
            if (x, y) in disc and parts[y][x] not in (BARREL, MUZZLE):
                parts[y][x] = TURRET
            elif parts[y][x] == TURRET:
                parts[y][x] = HULL
    return parts


def player_tone(player, level):
    """Tone 0 (dark) to 14 (light) of a player's ramp."""
    level = max(0, min(14, level))
    if player == 0:
        return P.YELLOW + level
    return P.RED + level + (1 if level >= 8 else 0)


def turret_tone(x, y, n):
    """A flat-topped round turret lit from the top left: a bright bevel on
    the upper left, a dark one on the lower right, a highlight near the top
    left of the top. n is the frame size (the icon reduces to other sizes)."""
    c = (n - 1) / 2
    k = n / N
    dx, dy = x - c, y - c
    d = math.hypot(dx, dy)
    if math.hypot(dx + 2.6 * k, dy + 2.6 * k) <= 1.3 * k:
        return 14
    if d > TURRET_R * k - 2.1:
        # Bevel: the light comes from (-1, -1).
        facing = -(dx + dy) / (d * math.sqrt(2)) if d else 0
        if facing > 0.35:
            return 13
        if facing < -0.35:
            return 5
        return 8
    return 10 if dx + dy < 0 else 9


def shade(parts, player):
    """Index pixels of one frame from its part map."""
    n = len(parts)

    def part(x, y):
        if 0 <= x < n and 0 <= y < n:
            return parts[y][x]
        return BG

    def height(x, y):
        return HEIGHT[part(x, y)]

    # Dark outline: the silhouette, and the turret and gun where they meet
    # anything lower (not in the smallest icon, where it would be all ink).
    ink = [[False] * n for _ in range(n)]
    for y in range(n):
        for x in range(n):
            p = parts[y][x]
            if p == BG:
                continue
            nbs = [(x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)]
            if any(part(a, b) == BG for a, b in nbs):
                ink[y][x] = True
            elif n >= 24 and p in INKED and any(height(a, b) < HEIGHT[p] for a, b in nbs):
                ink[y][x] = True

    def below(x, y, h):
        """Whether (x, y) lies lower than h or is an outline pixel."""
        if not (0 <= x < n and 0 <= y < n):
            return True
        return ink[y][x] or HEIGHT[parts[y][x]] < h

    tones = {
        # part: (dark edge, base, light edge)
        HULL: (4, 7, 11),
        PLATE: (5, 9, 12),
        DECK: (2, 3, 4),
        BARREL: (5, 9, 13),
        MUZZLE: (3, 6, 10),
    }
    grey = {TREAD: (P.GREY + 1, P.GREY + 2, P.GREY + 4),
            LINK: (P.GREY + 6, P.GREY + 7, P.GREY + 10)}
    out = [[P.BLACK] * n for _ in range(n)]
    for y in range(n):
        for x in range(n):
            p = parts[y][x]
            if p == BG:
                continue
            if ink[y][x]:
                out[y][x] = P.NEAR_BLACK
                continue
            h = HEIGHT[p]
            # Something taller up and to the left casts a shadow here.
            shadowed = (height(x - 1, y - 1) > h or height(x - 2, y - 2) > h
                        or height(x - 1, y - 2) > h or height(x - 2, y - 1) > h)
            if p == TURRET:
                out[y][x] = player_tone(player, turret_tone(x, y, n))
                continue
            lit = below(x - 1, y, h) or below(x, y - 1, h)
            dark = below(x + 1, y, h) or below(x, y + 1, h)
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
                if shadowed:
                    t -= 2
                out[y][x] = player_tone(player, t)
    return out


def all_frames():
    """frames[player][heading][tread] -> 39 x 39 index rows."""
    parts = {(h, t): tank_parts(h, t) for h in range(16) for t in range(2)}
    return [[[shade(parts[(h, t)], p) for t in range(2)] for h in range(16)] for p in range(2)]
