"""The program icon: the yellow tank, heading up and to the right, on a dark
rounded badge. Five images for the group icon (32 x 32 at 16, 256 and 2
colours, 16 x 16 at 16 colours, 48 x 48 at 256 colours) and PNGs for the
desktop (16 to 256 pixels)."""
import os

from PIL import Image

import bmpio
import palette as P
import tanks

# The sixteen colours every 4-bit icon is drawn with.
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
MONO = [(0, 0, 0), (255, 255, 255)]


def icon_indices(size):
    """size x size play-palette indices, 0 where the icon is transparent."""
    # At 16 pixels only a tank facing straight up stays readable.
    turn = 0 if size <= 16 else -45
    master = tanks.draw_master(0).rotate(turn, resample=Image.NEAREST,
                                         center=(tanks.N * tanks.S / 2,) * 2,
                                         fillcolor=tanks.BG)
    inner = size if size <= 16 else size - max(2, size // 8)
    parts = tanks.reduce(master, inner)
    tank = tanks.shade(parts, 0)
    off = (size - inner) // 2
    out = [[0] * size for _ in range(size)]
    r = max(2, size // 6)
    for y in range(size):
        for x in range(size):
            # Rounded square: skip the corners.
            cx = min(x, size - 1 - x)
            cy = min(y, size - 1 - y)
            if cx < r and cy < r and (r - cx - 0.5) ** 2 + (r - cy - 0.5) ** 2 > r * r:
                continue
            edge = cx == 0 or cy == 0 or ((r - cx - 0.5) ** 2 + (r - cy - 0.5) ** 2 >
                                          (r - 1) ** 2 and cx < r and cy < r)
            if edge:
                out[y][x] = P.RED + 6 if (x + y) < size else P.RED + 2
            else:
                out[y][x] = P.RED + 1 if x + y > size else P.RED + 3
    for y in range(inner):
        for x in range(inner):
            if tank[y][x]:
                out[off + y][off + x] = tank[y][x]
    return out


def nearest(pal, c):
    return min(range(len(pal)), key=lambda i: sum((pal[i][k] - c[k]) ** 2 for k in range(3)))


def convert(indices, play, pal, mono=False):
    size = len(indices)
    rows, mask = [], []
    for y in range(size):
        row, mrow = [], []
        for x in range(size):
            v = indices[y][x]
            if v == 0:
                row.append(0)
                mrow.append(1)
                continue
            c = play[v]
            if mono:
                # The tank white on a black badge; its outline and darkest
                # treads stay black so the shape keeps its edges.
                tank = P.YELLOW + 4 <= v < P.YELLOW + 15 or P.GREY + 3 <= v < P.GREY + 15
                row.append(1 if tank else 0)
            else:
                row.append(nearest(pal, c))
            mrow.append(0)
        rows.append(row)
        mask.append(mrow)
    return rows, mask


def write_icons(folder):
    os.makedirs(folder, exist_ok=True)
    play = P.play_palette()
    idx = {s: icon_indices(s) for s in (16, 32, 48, 64)}
    images = []
    for size, bits in ((32, 4), (32, 8), (32, 1), (16, 4), (48, 8)):
        if bits == 8:
            rows, mask = convert(idx[size], play, play)
            pal = play
        elif bits == 4:
            rows, mask = convert(idx[size], play, VGA16)
            pal = VGA16
        else:
            rows, mask = convert(idx[size], play, MONO, mono=True)
            pal = MONO
        images.append((size, bits, bmpio.icon_image(size, bits, pal, rows, mask)))
    bmpio.write_ico(os.path.join(folder, 'grindlor.ico'), images)
    for size in (16, 32, 48, 64, 128, 256):
        base = size if size <= 64 else 64
        src = idx[base]
        im = Image.new('RGBA', (base, base), (0, 0, 0, 0))
        for y in range(base):
            for x in range(base):
                if src[y][x]:
                    im.putpixel((x, y), play[src[y][x]] + (255,))
        if base != size:
            im = im.resize((size, size), Image.NEAREST)
        # No time chunks or text: the same bytes on every run.
        im.save(os.path.join(folder, 'grindlor-%d.png' % size), optimize=False)
