#!/usr/bin/python3
"""Generates the game's artwork: resources/sprites.bmp, back.bmp, intropic.bmp,
the icon in resources/icon/, the overlay's font (platform/soft/overlay_font.inc)
and where the title's key caps lie (frontend/title_caps.h). Run from anywhere:

    /usr/bin/python3 tools/gen_art/gen_art.py [--preview DIR]

--preview also writes 2x PNG previews (and a wall/floor contact sheet) to DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image  # noqa: E402

import bmpio  # noqa: E402
import palette as P  # noqa: E402
import sheet  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))


def to_rgb(img, pal, scale=2):
    rgb = Image.new('RGB', img.size)
    src = img.load()
    dst = rgb.load()
    for y in range(img.size[1]):
        for x in range(img.size[0]):
            dst[x, y] = pal[src[x, y]]
    return rgb.resize((img.size[0] * scale, img.size[1] * scale), Image.NEAREST)


def main(argv):
    preview = None
    if len(argv) >= 2 and argv[0] == '--preview':
        preview = argv[1]
    res = os.path.join(ROOT, 'resources')
    play = P.play_palette()
    title_pal = P.title_palette()
    P.verify_gold(title_pal)

    sprites = sheet.build_sheet()
    back = sheet.build_back()
    bmpio.write_bmp_rle8(os.path.join(res, 'sprites.bmp'), sprites, play)
    bmpio.write_bmp_rle8(os.path.join(res, 'back.bmp'), back, play)

    import title  # noqa: E402
    intro = title.build_intropic()
    bmpio.write_bmp_rle8(os.path.join(res, 'intropic.bmp'), intro, title_pal)

    import icon  # noqa: E402
    icon.write_icons(os.path.join(res, 'icon'))

    import font  # noqa: E402
    font.write_table(os.path.join(ROOT, 'platform', 'soft', 'overlay_font.inc'))
    os.makedirs(os.path.join(ROOT, 'frontend'), exist_ok=True)
    font.write_text(os.path.join(ROOT, 'frontend', 'title_caps.h'), title.caps_header(title_pal))

    if preview:
        os.makedirs(preview, exist_ok=True)
        to_rgb(sprites, play).save(os.path.join(preview, 'sprites.png'))
        to_rgb(back.crop((0, 0, 640, 40)), play).save(os.path.join(preview, 'back.png'))
        to_rgb(intro, title_pal).save(os.path.join(preview, 'intropic.png'))
        contact_sheet(sprites, play).save(os.path.join(preview, 'contact.png'))
        scene(sprites, back, play).save(os.path.join(preview, 'scene.png'))


def contact_sheet(sprites, pal):
    """Every wall next to every floor: per pair a row of three walls above a
    column of walls between floors, so seams and contrast both show."""
    out = Image.new('L', (12 * 104, 4 * 104), 0)
    for f in range(4):
        for w in range(12):
            for dy in range(3):
                for dx in range(3):
                    k = w if (dy == 0 or dx == 1) else 12 + f
                    tile = sprites.crop((32 * k, 156, 32 * k + 32, 188))
                    out.paste(tile, (w * 104 + dx * 32, f * 104 + dy * 32))
    return to_rgb(out, pal)


def scene(sprites, back, pal):
    """A made-up game-over moment: a small maze of every wall kind, both tanks
    in several headings, shells, the fire, smoke, banner and prompt."""
    img = back.copy()
    for r in range(14):
        for c in range(20):
            wall = (c in (0, 19) or r in (0, 13) or (c % 4 == 2 and 2 <= r <= 10)
                    or (r == 7 and c % 5 == 0))
            k = ((c * 7 + r * 3) % 12) if wall else 12 + (c // 5) % 4
            tile = sprites.crop((32 * k, 156, 32 * k + 32, 188))
            img.paste(tile, (32 * c, 32 + 32 * r))

    def keyed(rect, x, y):
        part = sprites.crop(rect)
        mask = part.point(lambda v: 255 if v else 0)
        img.paste(part, (x, y), mask)

    for i in range(12):
        keyed((15, 188, 30, 201), 135 + 10 * i, 10)
    for i in range(4):
        keyed((37, 188, 52, 201), 455 + 10 * i, 10)
    keyed((58, 189, 70, 201), 270, 10)
    keyed((71, 189, 83, 201), 590, 10)
    keyed((71, 189, 83, 201), 595, 10)
    for h in range(8):
        p = h % 2
        left, top = 78 * (h & 7) + 39 * (h // 4 % 2), 78 * p + 39 * (h >> 3)
        keyed((left, top, left + 39, top + 39), 40 + 70 * h, 80 + 250 * (h % 2))
    for k in range(5):
        keyed((0, 190, 12, 202), 120 + 37 * k, 170 + 11 * k)
    keyed((512, 156, 544, 188), 448, 128)
    # The burning wreck.
    X, Y = 330, 380
    keyed((78 * 3, 78, 78 * 3 + 39, 117), X, Y)
    keyed((474 + 24 * 2, 203, 498 + 24 * 2, 227), X + 8, Y)
    for k in range(4):
        f = k % 2
        keyed((415 + 29 * f, 201, 442 + 29 * f, 228), X + 3 * k, Y - 30 - 26 * k)
    keyed((0, 201, 408, 226), 120, 213)
    keyed((414, 234, 612, 250), 212, 266)
    return to_rgb(img, pal)


if __name__ == '__main__':
    main(sys.argv[1:])
