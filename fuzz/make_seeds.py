#!/usr/bin/env python3
"""Writes the small hand-made seed inputs of the fuzz targets into seeds/.
The real resources (resources/*.bmp, *.wav) are added to the corpus by
scripts/fuzz.sh; these cover the forms the resources do not use."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- waves ----
def chunk(ident, body):
    pad = b"\0" if len(body) % 2 else b""
    return ident + struct.pack("<I", len(body)) + body + pad


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(channels=1, rate=11025, bits=8):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits))


put("wave", "pcm8.wav", riff(fmt(), chunk(b"data", bytes(range(0, 256, 8)))))
put("wave", "pcm16_stereo.wav", riff(fmt(2, 22050, 16), chunk(b"data", struct.pack("<8h", *range(-4, 4)))))
put("wave", "data_first_odd_chunks.wav",
    riff(chunk(b"LIST", b"abc"), chunk(b"data", b"\x80\x90\xa0"), chunk(b"junk", b"x"), fmt()))
put("wave", "fmt_12_bytes.wav", riff(chunk(b"fmt ", b"\1\0\1\0" + b"\0" * 8), chunk(b"data", b"\x80" * 4)))
put("wave", "riff_size_lies.wav", b"RIFF\xff\xff\xff\x7fWAVE" + fmt() + b"data\xff\xff\x00\x00\x80")


# ---- bitmaps ----
def info(width, height, bits, compression=0, used=0, size=40):
    return struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, 0, 0, 0, used, 0) + \
        b"\0" * (size - 40)


def table(n):
    return b"".join(struct.pack("<BBBB", (i * 37) & 255, (i * 91) & 255, (i * 13) & 255, 0) for i in range(n))


def file_of(dib, table_len):
    off = 14 + table_len
    return b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, off) + dib


def plain(width, height, bits):
    row = ((width * bits + 31) // 32) * 4
    pixels = bytes((i * 7 + 3) & 255 for i in range(row * abs(height)))
    n = 1 << bits
    head = info(width, height, bits) + table(n)
    return head + pixels, len(head) - 40 + 40


for bits in (1, 4, 8):
    for height in (5, -5):
        dib, hl = plain(9, height, bits)
        tag = "topdown" if height < 0 else "bottomup"
        put("bitmap", f"plain{bits}_{tag}.bmp", b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + hl) + dib)

rle = bytes([3, 5,  0, 0,  0, 3, 1, 2, 3, 0,  0, 2, 2, 1,  2, 9,  0, 0,  4, 7,  0, 1])
dib = info(8, 4, 8, compression=1, used=16) + table(16) + rle
put("bitmap", "rle8.bmp", b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + 40 + 64) + dib)
dib = info(4, 2, 8, compression=1, used=4) + table(4) + bytes([200, 1, 0, 1])
put("bitmap", "rle8_run_past_row.bmp", b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + 56) + dib)
dib = info(100000, 100000, 8, used=2) + table(2) + b"\0" * 16
put("bitmap", "huge_dimensions.bmp", b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 62) + dib)
# The largest picture taken (4096 a side, 2048 x 2048 pixels), drawn only in
# its bottom row, and one a pixel wider than any taken.
dib = info(4096, 1024, 8, compression=1, used=2) + table(2) + bytes([200, 1, 0, 1])
put("bitmap", "largest_rle8.bmp", b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 62) + dib)
dib = info(4097, 1, 8, compression=1, used=2) + table(2) + bytes([200, 1, 0, 1])
put("bitmap", "one_too_wide.bmp", b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 62) + dib)
dib, hl = plain(9, 5, 8)
put("bitmap", "lying_offset.bmp", b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 0x7fffff00) + dib)
put("bitmap", "truncated.bmp", (b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + hl) + dib)[:200])

# ---- palettes (the file branch: file header, info header, 1024 bytes) ----
dib, hl = plain(4, 4, 8)
put("palette", "full_8bit.bmp", b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + hl) + dib)
put("palette", "used_3.bmp", b"BM" + b"\0" * 12 + info(2, 2, 8, used=3) + table(3))
put("palette", "header_108.bmp", b"BM" + b"\0" * 12 + info(2, 2, 8, size=108) + table(256))
put("palette", "used_negative.bmp", b"BM" + b"\0" * 12 + info(2, 2, 4, used=0xFFFFFFFF) + table(16))
put("palette", "short.bmp", b"BM" + b"\0" * 12 + info(2, 2, 1)[:30])

# ---- replay scripts ----
put("script", "drive.txt", b"# leave the title, drive and fire\n0 down SPACE\n1 up SPACE\n2 down R\n2 down A\n"
    b"60 up A\n90 up R\n100 deactivate\n120 activate\n130 lose-surfaces\n140 down 0x70\n141 up F1\n200 close\n")
put("script", "errors.txt", b"5 down\n3 up G\n7 wobble\n18446744073709551616 down G\n")
put("script", "slots.txt", b"5,10,20-30")
put("script", "touch.txt", b"0 press Left Shift\n1 release left shift\n2 pad 0 added\n3 pad 0 down a\n"
    b"4 pad 0 axis lefty -32768\n5 pad 0 up a\n6 pad 0 removed\n7 pad 15 axis righttrigger 32767\n")
put("script", "demo.txt", b"\xef\xbb\xbf# grindlor demo 1\r\n# seed 7\r\n# ticks 65\r\n# version v\r\n"
    b"0 activate\r\n3 down SPACE\r\n63 check 0123456789abcdef\r\n64 close\r\n64 check 0000000000000000\r\n")
put("script", "bounds.txt", b"# grindlor demo 1\n# seed 1\n# ticks 5760000\n# version v\n"
    b"5759999 up R\n5760000 up R\n")

# ---- settings files ----
put("settings", "good.ini", b"; both players\n[player1]\nforward = W, Keypad 8\nfire = Left Shift\n"
    b"pad = second\npad fire = b, lefttrigger\n[player2]\nfire = A\npad = 030000005e0400008e02000014010000\n")
put("settings", "bad.ini", b"forward = W\n[player3]\nx\n[player1\n[player1]\nfire = Nope\n"
    b"fire = F1\nleft = G\npad left = dpup\npad = third\n[player2]\nfire = Return,,A\n")

# ---- online packets ----
put("packet", "keys.bin", bytes([4, 40, 0, 0, 0, 2, 37, 0, 0, 0, 0xFD, 2, 0xD2, 0xC1, 1, 0x52]))
put("packet", "hello.bin", b"\x01GRNL\x01" + bytes(8) + b"\x02\x03abc")
put("packet", "welcome.bin", b"\x02GRNL\x01" + bytes(8) + b"\x02\x07\x00\x00\x00\x03abc")
put("packet", "hash.bin", bytes([5, 63, 0, 0, 0]) + bytes(range(8)))
put("packet", "cut_short.bin", bytes([4, 1, 0, 0]))
