#!/usr/bin/python3
"""Generates the game's artwork: resources/sprites.bmp, back.bmp, intropic.bmp
and the icon in resources/icon/. Run from anywhere:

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

    if preview:
        os.makedirs(preview, exist_ok=True)
        to_rgb(sprites, play).save(os.path.join(preview, 'sprites.png'))
        to_rgb(back.crop((0, 0, 640, 40)), play).save(os.path.join(preview, 'back.png'))
        to_rgb(intro, title_pal).save(os.path.join(preview, 'intropic.png'))
        contact_sheet(sprites, play).save(os.path.join(preview, 'contact.png'))


def contact_sheet(sprites, pal):
    """Every wall next to every floor, each pair as a 3 x 3 checker."""
    out = Image.new('L', (12 * 104, 4 * 104), 0)
    for f in range(4):
        for w in range(12):
            for dy in range(3):
                for dx in range(3):
                    k = w if (dx + dy) % 2 == 0 else 12 + f
                    tile = sprites.crop((32 * k, 156, 32 * k + 32, 188))
                    out.paste(tile, (w * 104 + dx * 32, f * 104 + dy * 32))
    return to_rgb(out, pal)


if __name__ == '__main__':
    main(sys.argv[1:])
