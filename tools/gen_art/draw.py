"""Small drawing helpers over index images (PIL mode 'L', value = palette index)."""
import math
import random

from PIL import Image, ImageDraw, ImageFont

FONT_DIRS = {
    'dejavu': '/usr/share/fonts/truetype/dejavu/',
    'urw': '/usr/share/fonts/opentype/urw-base35/',
    'liberation': '/usr/share/fonts/truetype/liberation/',
}


def font(family, name, size):
    return ImageFont.truetype(FONT_DIRS[family] + name, size)


class Mask:
    """A set of pixels: w x h booleans."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.bits = [[False] * w for _ in range(h)]

    def get(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h and self.bits[y][x]

    def set(self, x, y, v=True):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.bits[y][x] = v

    def points(self):
        for y in range(self.h):
            row = self.bits[y]
            for x in range(self.w):
                if row[x]:
                    yield x, y

    def bbox(self):
        xs = [p for p in self.points()]
        if not xs:
            return None
        return (min(p[0] for p in xs), min(p[1] for p in xs),
                max(p[0] for p in xs) + 1, max(p[1] for p in xs) + 1)

    def dilate(self, r=1, square=True):
        out = Mask(self.w, self.h)
        for x, y in self.points():
            for dy in range(-r, r + 1):
                for dx in range(-r, r + 1):
                    if square or dx * dx + dy * dy <= r * r + r:
                        out.set(x + dx, y + dy)
        return out

    def minus(self, other):
        out = Mask(self.w, self.h)
        for x, y in self.points():
            if not other.get(x, y):
                out.set(x, y)
        return out

    def shifted(self, dx, dy):
        out = Mask(self.w, self.h)
        for x, y in self.points():
            out.set(x + dx, y + dy)
        return out


def text_mask(text, fnt, pad=4, supersample=1, threshold=128, tracking=0):
    """Text rendered into a tight mask (with pad pixels all round).

    supersample 1 renders with FreeType's hinted monochrome mode; larger values
    render anti-aliased at that scale, box-reduce and threshold, which keeps
    curves of large lettering smooth. tracking adds pixels between letters."""
    if supersample == 1:
        f = fnt
    else:
        f = ImageFont.truetype(fnt.path, fnt.size * supersample)
    s = supersample
    total = f.getlength(text) + tracking * s * (len(text) - 1)
    asc, desc = f.getmetrics()
    W = int(total + 2 * pad * s + 8 * s + 2 * len(text))
    H = int(asc + desc + 2 * pad * s + 4 * s)
    img = Image.new('L', (W, H), 0)
    d = ImageDraw.Draw(img)
    if supersample == 1:
        # Hinted one-bit glyphs placed by their ink, an even gap apart: small
        # lettering then looks evenly spaced whatever the hinting did.
        gap = max(1, int(round(f.size / 9))) + tracking
        x = pad
        for ch in text:
            if ch == ' ':
                x += int(round(f.getlength(' ')))
                continue
            g = Image.new('L', (int(f.size * 3), H), 0)
            gd = ImageDraw.Draw(g)
            gd.fontmode = '1'
            gd.text((f.size, pad), ch, font=f, fill=255)
            box = g.getbbox()
            if box is None:
                continue
            glyph = g.crop((box[0], 0, box[2], H))
            img.paste(glyph, (x, 0), glyph)
            x += box[2] - box[0] + gap
    elif tracking == 0:
        d.text((pad * s, pad * s), text, font=f, fill=255)
    else:
        x = pad * s
        for i, ch in enumerate(text):
            d.text((x, pad * s), ch, font=f, fill=255)
            x += f.getlength(text[:i + 1]) - f.getlength(text[:i]) + tracking * s
    if s > 1:
        W2, H2 = W // s, H // s
        img = img.crop((0, 0, W2 * s, H2 * s)).reduce(s)
    m = Mask(img.size[0], img.size[1])
    px = img.load()
    for y in range(img.size[1]):
        for x in range(img.size[0]):
            if px[x, y] >= threshold:
                m.bits[y][x] = True
    b = m.bbox()
    return crop_mask(m, (b[0] - pad, b[1] - pad, b[2] + pad, b[3] + pad))


def crop_mask(m, box):
    x0, y0, x1, y1 = box
    out = Mask(x1 - x0, y1 - y0)
    for y in range(y0, y1):
        for x in range(x0, x1):
            if m.get(x, y):
                out.bits[y - y0][x - x0] = True
    return out


def trim(m):
    return crop_mask(m, m.bbox())


def paint(img, m, ox, oy, index):
    """Sets every pixel of mask m (placed at ox, oy) to index, or to
    index(x, y) when index is a function of the mask coordinates."""
    px = img.load()
    W, H = img.size
    for x, y in m.points():
        X, Y = ox + x, oy + y
        if 0 <= X < W and 0 <= Y < H:
            px[X, Y] = index(x, y) if callable(index) else index


def outlined_text(img, text_m, ox, oy, fill, outline, width=1, shadow=None):
    """Lettering with a dark outline of width pixels and an optional drop
    shadow (dx, dy, index) behind it. fill may be a function (x, y)."""
    pad = width + (max(abs(shadow[0]), abs(shadow[1])) if shadow else 0)
    m = crop_mask(text_m, (-pad, -pad, text_m.w + pad, text_m.h + pad))
    ring = m.dilate(width, square=False)
    if shadow:
        dx, dy, si = shadow
        paint(img, ring.shifted(dx, dy), ox - pad, oy - pad, si)
    paint(img, ring, ox - pad, oy - pad, outline)
    if callable(fill):
        paint(img, m, ox - pad, oy - pad, lambda x, y: fill(x - pad, y - pad))
    else:
        paint(img, m, ox - pad, oy - pad, fill)


class Noise:
    """Value noise on a lattice that wraps every period pixels, so textures
    built from it tile seamlessly."""

    def __init__(self, seed, period, cell):
        assert period % cell == 0
        self.n = period // cell
        self.cell = cell
        rng = random.Random(seed)
        self.v = [[rng.random() for _ in range(self.n)] for _ in range(self.n)]

    def __call__(self, x, y):
        c = self.cell
        gx, gy = x / c, y / c
        x0, y0 = math.floor(gx), math.floor(gy)
        fx, fy = gx - x0, gy - y0
        fx = fx * fx * (3 - 2 * fx)
        fy = fy * fy * (3 - 2 * fy)
        n = self.n
        a = self.v[y0 % n][x0 % n]
        b = self.v[y0 % n][(x0 + 1) % n]
        cc = self.v[(y0 + 1) % n][x0 % n]
        d = self.v[(y0 + 1) % n][(x0 + 1) % n]
        return (a * (1 - fx) + b * fx) * (1 - fy) + (cc * (1 - fx) + d * fx) * fy


def fractal(seed, period, cells):
    """Sum of wrapping noises at several cell sizes, weights halving."""
    layers = [Noise(seed * 31 + k, period, c) for k, c in enumerate(cells)]

    def f(x, y):
        total, weight, norm = 0.0, 1.0, 0.0
        for l in layers:
            total += l(x, y) * weight
            norm += weight
            weight *= 0.5
        return total / norm
    return f


def hash01(seed, *k):
    """A stable pseudo-random number in [0, 1) from integers."""
    h = seed * 0x9E3779B1 & 0xFFFFFFFF
    for v in k:
        h ^= (v * 0x85EBCA6B + 0x27D4EB2F) & 0xFFFFFFFF
        h = (h * 0xC2B2AE35) & 0xFFFFFFFF
        h ^= h >> 15
    return (h & 0xFFFFFF) / float(0x1000000)
