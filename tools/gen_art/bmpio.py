"""Writers for the game's image files: 8-bit BI_RLE8 bitmaps and the icon.

Everything here is deterministic: no timestamps, no environment lookups, so
running the generator twice gives the same bytes.
"""
import struct

BI_RGB = 0
BI_RLE8 = 1


def _encode_row(row):
    """RLE8 codes for one row: encoded runs for repeats, absolute runs for
    stretches of differing bytes (three or more, padded to a word)."""
    out = bytearray()
    n = len(row)
    i = 0
    literal = []

    def flush_literal():
        # An absolute run must hold at least three bytes; shorter stretches
        # go out as runs of one.
        k = 0
        while k < len(literal):
            chunk = literal[k:k + 255]
            if len(chunk) >= 3:
                out.extend((0, len(chunk)))
                out.extend(chunk)
                if len(chunk) & 1:
                    out.append(0)
            else:
                for v in chunk:
                    out.extend((1, v))
            k += len(chunk)
        literal.clear()

    while i < n:
        v = row[i]
        run = 1
        while i + run < n and run < 255 and row[i + run] == v:
            run += 1
        if run >= 3:
            flush_literal()
            out.extend((run, v))
            i += run
        else:
            literal.extend(row[i:i + run])
            i += run
    flush_literal()
    return out


def encode_rle8(rows):
    """rows: top-down list of byte rows. Returns the bottom-up RLE8 stream,
    each row closed by end-of-line, the last by end-of-bitmap."""
    out = bytearray()
    bottom_up = list(reversed(rows))
    for k, row in enumerate(bottom_up):
        out.extend(_encode_row(row))
        if k + 1 < len(bottom_up):
            out.extend((0, 0))
    out.extend((0, 1))
    return bytes(out)


def info_header(width, height, bits, compression, image_size, colours):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression,
                       image_size, 2835, 2835, colours, colours)


def colour_table(palette):
    """palette: list of (r, g, b); stored as blue, green, red, 0."""
    return b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)


def write_bmp_rle8(path, image, palette):
    """image: a PIL 'L' image whose values are palette indices."""
    assert len(palette) == 256
    w, h = image.size
    data = image.tobytes()
    rows = [data[y * w:(y + 1) * w] for y in range(h)]
    pixels = encode_rle8(rows)
    info = info_header(w, h, 8, BI_RLE8, len(pixels), 256)
    table = colour_table(palette)
    offset = 14 + len(info) + len(table)
    size = offset + len(pixels)
    head = struct.pack('<2sIHHI', b'BM', size, 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(head + info + table + pixels)


def _pack_bits(indices, width, bits):
    """One row of indices packed MSB first at 1, 4 or 8 bits, padded to 4 bytes."""
    out = bytearray()
    if bits == 8:
        out.extend(indices)
    else:
        per = 8 // bits
        for x in range(0, width, per):
            byte = 0
            for k in range(per):
                v = indices[x + k] if x + k < width else 0
                byte |= (v & ((1 << bits) - 1)) << (8 - bits * (k + 1))
            out.append(byte)
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def icon_image(size, bits, palette, indices, mask):
    """One icon image: info header (height doubled), colour table, colour
    bits, AND mask. indices and mask are top-down lists of rows; mask 1 means
    transparent."""
    colours = 1 << bits
    assert len(palette) == colours
    xor = b''.join(_pack_bits(indices[y], size, bits) for y in reversed(range(size)))
    andm = b''.join(_pack_bits(mask[y], size, 1) for y in reversed(range(size)))
    info = info_header(size, size * 2, bits, BI_RGB, len(xor) + len(andm), 0)
    return info + colour_table(palette) + xor + andm


def write_ico(path, images):
    """images: list of (size, bits, image bytes) in icon id order."""
    head = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    blobs = b''
    for size, bits, blob in images:
        colours = (1 << bits) if bits < 8 else 0
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, colours, 0, 1, bits,
                               len(blob), offset + len(blobs))
        blobs += blob
    with open(path, 'wb') as f:
        f.write(head + entries + blobs)
