#!/usr/bin/env python3
"""Compares two PNG pictures of the same size, pixel by pixel, and fails unless at least MIN_SHARE
of the pixels lie within TOLERANCE of each other in every channel. Prints the share. The two
meters of the editor (530 x 400, or that at a larger scale) do not count: they show the audio of the moment. With --text,
only the pixels of its texts count, where A draws them (brighter than 80 in a channel, over the
dark background): the header's title, tag and subtitle, the preset's name and BYPASS.
    ComparePictures.py A.png B.png TOLERANCE MIN_SHARE [--text]"""
import struct
import sys
import zlib


def read_png(path):
    """The pixels of an 8-bit, non-interlaced RGB or RGBA PNG, as rows of (r, g, b)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    position, chunks, header = 8, [], None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        sys.exit(f"{path}: only 8-bit RGB or RGBA, not interlaced")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - corner
                best = min((abs(estimate - left), 0, left), (abs(estimate - up), 1, up), (abs(estimate - corner), 2, corner))[2]
                line[i] = (line[i] + best) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


# (x, y, width, height) of the editor's texts and meters at 530 x 400
TEXTS = [(20, 16, 360, 58), (298, 32, 122, 28), (428, 30, 80, 32)]
METERS = [(446, 90, 24, 282), (478, 90, 24, 282)]


def main():
    first, second, tolerance, min_share = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    w1, h1, a = read_png(first)
    w2, h2, b = read_png(second)
    if (w1, h1) != (w2, h2):
        sys.exit(f"FAIL: {w1} x {h1} against {w2} x {h2}")
    scale = w1 / 530
    scaled = lambda regions: [tuple(round(v * scale) for v in region) for region in regions]
    text = "--text" in sys.argv[5:]
    regions = scaled(TEXTS) if text else [(0, 0, w1, h1)]
    meters = {(x, y) for rx, ry, rw, rh in scaled(METERS) for y in range(ry, ry + rh) for x in range(rx, rx + rw)}
    pixels = [(x, y) for rx, ry, rw, rh in regions for y in range(ry, ry + rh) for x in range(rx, rx + rw)
              if (x, y) not in meters and (not text or max(a[y][x]) > 80)]
    close = sum(1 for x, y in pixels if all(abs(ca - cb) <= tolerance for ca, cb in zip(a[y][x], b[y][x])))
    share = close / len(pixels)
    what = "the texts' " if text else "the meters aside, "
    print(f"{share:.4f} of {what}{len(pixels)} pixels within {tolerance} of each other (at least {min_share} needed)")
    sys.exit(0 if share >= min_share else 1)


main()
