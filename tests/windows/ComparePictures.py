#!/usr/bin/env python3
"""Compares two PNG pictures of the same size, pixel by pixel, and fails unless at least MIN_SHARE
of the pixels lie within TOLERANCE of each other in every channel. Prints the share.
    ComparePictures.py A.png B.png TOLERANCE MIN_SHARE"""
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


def main():
    first, second, tolerance, min_share = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    w1, h1, a = read_png(first)
    w2, h2, b = read_png(second)
    if (w1, h1) != (w2, h2):
        sys.exit(f"FAIL: {w1} x {h1} against {w2} x {h2}")
    close = sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb)
                if all(abs(ca - cb) <= tolerance for ca, cb in zip(pa, pb)))
    share = close / (w1 * h1)
    print(f"{share:.4f} of {w1} x {h1} pixels within {tolerance} of each other (at least {min_share} needed)")
    sys.exit(0 if share >= min_share else 1)


main()
