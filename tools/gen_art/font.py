"""The overlay's font: the 6 x 12 cells of Terminus Font (Debian's
xfonts-terminus), taken unchanged for printable ASCII and written as a C++
table the game compiles in (platform/soft/overlay_font.inc)."""
import gzip
import os

from PIL import PcfFontFile

SOURCE = '/usr/share/fonts/X11/misc/ter-u12n_iso-8859-1.pcf.gz'
CELL_W, CELL_H = 6, 12
ASCENT = 10                 # rows above the baseline, the blank top row included
FIRST, LAST = 0x20, 0x7E    # printable ASCII
# A letter the font lacks: an outline the size of a capital.
UNKNOWN = [0, 0, 0x3E, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x3E, 0, 0]

NOTICE = '''\
// The overlay's font: every printable ASCII letter as 12 rows of a 6 x 12
// cell, six bits a row, the highest on the left. Written by
// tools/gen_art/gen_art.py; do not edit.
//
// The glyphs are those of Terminus Font 12 (Debian package xfonts-terminus),
// Copyright (c) 2010-2014 Dimitar Toshkov Zhekov, with Reserved Font Name
// "Terminus Font", licensed under the SIL Open Font License, Version 1.1:
// this table is a conversion of that font and is under the same licence,
// whose full text is in docs/ART-CREDITS.md.
'''


def read_cells():
    """{code: [12 row bitmasks]} for printable ASCII, checked to be a fixed
    6 x 12 cell with the baseline where the table expects it."""
    with gzip.open(SOURCE) as f:
        pcf = PcfFontFile.PcfFontFile(f)
    cells = {}
    for code in range(FIRST, LAST + 1):
        glyph = pcf.glyph[code]
        if glyph is None:
            raise ValueError(f'{SOURCE} has no letter {code:#x}')
        advance, (x0, y0, x1, y1), _, image = glyph
        if advance != (CELL_W, 0) or (x0, y0, x1, y1) != (0, -ASCENT, CELL_W, CELL_H - ASCENT):
            raise ValueError(f'letter {code:#x} of {SOURCE} is not a {CELL_W} x {CELL_H} cell')
        rows = []
        for y in range(CELL_H):
            bits = 0
            for x in range(CELL_W):
                if image.getpixel((x, y)):
                    bits |= 0x20 >> x
            rows.append(bits)
        cells[code] = rows
    if any(cells[FIRST]):
        raise ValueError('the space is not blank')
    return cells


def table_text(cells):
    def row_list(rows):
        return '{' + ', '.join(f'0x{r:02X}' for r in rows) + '}'

    out = [NOTICE, '\n// clang-format off\n',
           f'constexpr uint32_t FONT_CELL_WIDTH = {CELL_W};\n',
           f'constexpr uint32_t FONT_CELL_HEIGHT = {CELL_H};\n',
           f'constexpr uint32_t FONT_ASCENT = {ASCENT};\n',
           f'constexpr unsigned char FONT_FIRST = 0x{FIRST:02X};\n',
           f'constexpr unsigned char FONT_LAST = 0x{LAST:02X};\n',
           f'constexpr uint8_t FONT_GLYPHS[{LAST - FIRST + 1}][FONT_CELL_HEIGHT] = {{\n']
    for code in range(FIRST, LAST + 1):
        # Quoted, so that a backslash never ends the comment's line.
        out.append(f"    {row_list(cells[code])},  // '{chr(code)}'\n")
    out.append('};\n')
    out.append(f'constexpr uint8_t FONT_UNKNOWN[FONT_CELL_HEIGHT] = {row_list(UNKNOWN)};\n')
    out.append('// clang-format on\n')
    return ''.join(out)


def write_table(path):
    write_text(path, table_text(read_cells()))


def write_text(path, text):
    """Written under another name first, then renamed over the old file."""
    tmp = path + '.tmp'
    with open(tmp, 'w', newline='\n') as f:
        f.write(text)
    os.replace(tmp, path)
