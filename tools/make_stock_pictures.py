#!/usr/bin/env python3
"""Draws the account pictures every simulated machine has in /Library/User Pictures.

The old system's own pictures are TIFF files; people also chose JPEG photos.
So the agent stamps real images of both kinds: TIFF in both byte orders (the
machines were PowerPC, "MM"), one with an alpha channel, and baseline JPEG.
Standard library only. Run from anywhere: python3 tools/make_stock_pictures.py
"""

import math
import pathlib
import struct

from picture_canvas import Canvas, circle, rect, union

PICTURES = pathlib.Path(__file__).resolve().parent.parent / "sim" / "pictures"


# ---- TIFF: one uncompressed strip, RGB or RGB with unassociated alpha ----

def tiff(canvas, big_endian, alpha):
    order = ">" if big_endian else "<"
    channels = 4 if alpha else 3
    pixels = bytearray()
    for pixel in canvas.pixels:
        values = pixel if alpha else _over_white(pixel)
        pixels.extend(max(0, min(255, round(c))) for c in values[:channels])

    entries = []  # (tag, type, count, value bytes)
    short, long_, rational = 3, 4, 5

    def add(tag, kind, values):
        fmt = {short: "H", long_: "I", rational: "II"}[kind]
        count = len(values) // 2 if kind == rational else len(values)
        entries.append((tag, kind, count, struct.pack(order + fmt * count, *values)))

    header_size = 8
    bits_at, resolution_at, strip_at = header_size, header_size + 8, header_size + 24
    add(256, long_, [canvas.width])
    add(257, long_, [canvas.height])
    add(258, short, [8] * channels)
    add(259, short, [1])  # no compression
    add(262, short, [2])  # RGB
    add(273, long_, [strip_at])
    add(277, short, [channels])
    add(278, long_, [canvas.height])
    add(279, long_, [len(pixels)])
    add(282, rational, [72, 1])
    add(283, rational, [72, 1])
    add(284, short, [1])  # chunky
    add(296, short, [2])  # inch
    if alpha:
        add(338, short, [2])  # unassociated alpha

    # Values longer than four bytes live before the strip, at fixed places.
    extra = bytearray(strip_at - header_size)
    ifd_entries = bytearray()
    for tag, kind, count, data in entries:
        if len(data) <= 4:
            field = data.ljust(4, b"\0")
        elif tag == 258:
            extra[0:len(data)] = data
            field = struct.pack(order + "I", bits_at)
        else:
            at = resolution_at + (0 if tag == 282 else 8)
            extra[at - header_size:at - header_size + 8] = data
            field = struct.pack(order + "I", at)
        ifd_entries += struct.pack(order + "HHI", tag, kind, count) + field
    ifd_at = strip_at + len(pixels)
    ifd_at += ifd_at % 2  # word-aligned
    out = bytearray((b"MM" if big_endian else b"II") + struct.pack(order + "HI", 42, ifd_at))
    out += extra + pixels
    out += b"\0" * (ifd_at - len(out))
    out += struct.pack(order + "H", len(entries)) + ifd_entries + struct.pack(order + "I", 0)
    return bytes(out)


def _over_white(pixel):
    a = pixel[3] / 255.0
    return [c * a + 255 * (1 - a) for c in pixel[:3]]


# ---- JPEG: baseline, 4:4:4, one flat-ish quantisation table per kind ----
#
# The Huffman tables need no statistics: every symbol that can occur gets a
# code of one length (DC: 12 symbols in 4 bits, AC: 162 symbols in 8 bits),
# which is a valid canonical code that leaves the all-ones code unused.

ZIGZAG = [(row, s - row) for s in range(15)
          for row in (range(max(0, s - 7), min(s, 7) + 1) if s % 2 else range(min(s, 7), max(0, s - 7) - 1, -1))]
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]
COSINES = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]


def _quantisation(base):
    return [[base + (u + v) for v in range(8)] for u in range(8)]


LUMA_Q = _quantisation(3)
CHROMA_Q = _quantisation(5)


def _codes(symbols, length):
    return {symbol: (i, length) for i, symbol in enumerate(symbols)}


DC_CODES = _codes(DC_SYMBOLS, 4)
AC_CODES = _codes(AC_SYMBOLS, 8)


class _Bits:
    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.value = (self.value << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)  # byte stuffing
                self.value = self.count = 0

    def flush(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)
        return bytes(self.out)


def _dct(block):
    rows = [[sum(block[y][x] * COSINES[v][x] for x in range(8)) for v in range(8)] for y in range(8)]
    result = [[0.0] * 8 for _ in range(8)]
    for u in range(8):
        for v in range(8):
            total = sum(rows[y][v] * COSINES[u][y] for y in range(8))
            cu = math.sqrt(0.5) if u == 0 else 1.0
            cv = math.sqrt(0.5) if v == 0 else 1.0
            result[u][v] = total * cu * cv / 4
    return result


def _size(value):
    return abs(value).bit_length()


def _amplitude(value):
    return value if value >= 0 else value + (1 << _size(value)) - 1


def _encode_block(bits, block, table, previous_dc):
    coefficients = _dct(block)
    zigzag = [int(round(coefficients[u][v] / table[u][v])) for u, v in ZIGZAG]
    diff = zigzag[0] - previous_dc
    code, length = DC_CODES[_size(diff)]
    bits.put(code, length)
    bits.put(_amplitude(diff), _size(diff))
    run = 0
    last = max([i for i in range(1, 64) if zigzag[i]] or [0])
    for i in range(1, last + 1):
        if zigzag[i] == 0:
            run += 1
            continue
        while run > 15:
            bits.put(*AC_CODES[0xF0])
            run -= 16
        size = _size(zigzag[i])
        bits.put(*AC_CODES[(run << 4) | size])
        bits.put(_amplitude(zigzag[i]), size)
        run = 0
    if last < 63:
        bits.put(*AC_CODES[0x00])
    return zigzag[0]


def _segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


def _huffman_table(kind_and_id, symbols, length):
    counts = [0] * 16
    counts[length - 1] = len(symbols)
    return bytes([kind_and_id]) + bytes(counts) + bytes(symbols)


def jpeg(canvas):
    width, height = canvas.width, canvas.height
    assert width % 8 == 0 and height % 8 == 0
    planes = [[], [], []]
    for pixel in canvas.pixels:
        r, g, b = _over_white(pixel)
        planes[0].append(0.299 * r + 0.587 * g + 0.114 * b - 128)
        planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b)
        planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b)
    bits = _Bits()
    previous = [0, 0, 0]
    for top in range(0, height, 8):
        for left in range(0, width, 8):
            for component in range(3):
                block = [[planes[component][(top + y) * width + left + x] for x in range(8)] for y in range(8)]
                table = LUMA_Q if component == 0 else CHROMA_Q
                previous[component] = _encode_block(bits, block, table, previous[component])

    out = bytearray(b"\xFF\xD8")
    out += _segment(0xE0, b"JFIF\0" + bytes([1, 1, 0]) + struct.pack(">HH", 1, 1) + bytes([0, 0]))
    for table_id, table in ((0, LUMA_Q), (1, CHROMA_Q)):
        out += _segment(0xDB, bytes([table_id]) + bytes(table[u][v] for u, v in ZIGZAG))
    out += _segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    out += _segment(0xC4, _huffman_table(0x00, DC_SYMBOLS, 4) + _huffman_table(0x10, AC_SYMBOLS, 8)
                    + _huffman_table(0x01, DC_SYMBOLS, 4) + _huffman_table(0x11, AC_SYMBOLS, 8))
    out += _segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += bits.flush() + b"\xFF\xD9"
    return bytes(out)


# ---- The pictures ----

def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def eagle():
    canvas = Canvas(48, 48, (150, 196, 236, 255))
    canvas.fill(ellipse(24, 34, 15, 12), (92, 62, 34))
    canvas.fill(circle(24, 17, 10), (250, 250, 246))
    canvas.fill(union(ellipse(30, 19, 6, 3), circle(33, 20, 2.5)), (240, 184, 30))
    canvas.fill(circle(26, 14, 1.6), (20, 20, 20))
    return canvas


def cat():
    canvas = Canvas(48, 48, (0, 0, 0, 0))  # the background is transparent
    orange = (232, 140, 48)
    canvas.fill(union(circle(24, 28, 15),
                      lambda x, y: 9 <= x <= 19 and 6 <= y <= 20 and y >= 6 + 1.4 * abs(x - 14),
                      lambda x, y: 29 <= x <= 39 and 6 <= y <= 20 and y >= 6 + 1.4 * abs(x - 34)), orange)
    canvas.fill(union(ellipse(18, 26, 2, 3), ellipse(30, 26, 2, 3)), (30, 90, 30))
    canvas.fill(ellipse(24, 33, 2.5, 1.6), (200, 80, 110))
    return canvas


def sunflower():
    canvas = Canvas(64, 64, (120, 180, 90, 255))
    for i in range(12):
        angle = i * math.pi / 6
        canvas.fill(circle(32 + 17 * math.cos(angle), 32 + 17 * math.sin(angle), 7), (250, 206, 40))
    canvas.fill(circle(32, 32, 12), (110, 70, 30))
    return canvas


def earth():
    canvas = Canvas(64, 64, (10, 12, 40, 255))
    canvas.fill(circle(32, 32, 27), (40, 100, 200))
    canvas.fill(union(ellipse(24, 24, 9, 12), ellipse(42, 40, 8, 6), ellipse(36, 16, 5, 3)), (70, 150, 60))
    canvas.fill(ellipse(32, 8, 10, 3), (240, 244, 250))
    return canvas


def soccer():
    canvas = Canvas(48, 48, (90, 170, 80, 255))
    canvas.fill(circle(24, 24, 19), (250, 250, 250))
    canvas.fill(union(circle(24, 24, 6), circle(24, 10, 4), circle(37, 20, 4), circle(32, 36, 4), circle(16, 36, 4),
                      circle(11, 20, 4)), (30, 30, 30))
    canvas.fill(rect(0, 44, 48, 48), (60, 130, 50))
    return canvas


def main():
    pictures = {
        "Animals/Eagle.tif": tiff(eagle(), big_endian=True, alpha=False),
        "Animals/Cat.tif": tiff(cat(), big_endian=False, alpha=True),
        "Flowers/Sunflower.tif": tiff(sunflower(), big_endian=True, alpha=False),
        "Nature/Earth.jpg": jpeg(earth()),
        "Sports/Soccer.jpg": jpeg(soccer()),
    }
    for name, data in pictures.items():
        path = PICTURES / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        print(path)


if __name__ == "__main__":
    main()
