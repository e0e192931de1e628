#!/usr/bin/env python3
"""Writes a copy of a TrueType font under another family name: its name table's family, full,
PostScript and typographic family names are replaced (Windows' UTF-16 and Mac Roman records
alike), the rest of the font is left as it is. The new name table goes at the end of the file.
    RenameFont.py IN.ttf OUT.ttf FAMILY"""
import struct
import sys


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(f">{len(data) // 4}I", data)) & 0xFFFFFFFF


def main():
    source, target, family = sys.argv[1], sys.argv[2], sys.argv[3]
    font = bytearray(open(source, "rb").read())
    num_tables = struct.unpack(">H", font[4:6])[0]
    entry = next(12 + 16 * i for i in range(num_tables) if font[12 + 16 * i:16 + 16 * i] == b"name")
    offset, length = struct.unpack(">II", font[entry + 8:entry + 16])
    table = font[offset:offset + length]
    _, count, strings = struct.unpack(">HHH", table[:6])

    def read(i):
        platform, encoding, language, name_id, size, at = struct.unpack(">6H", table[6 + 12 * i:18 + 12 * i])
        text = table[strings + at:strings + at + size]
        return platform, encoding, language, name_id, text.decode("utf-16-be" if platform in (0, 3) else "latin-1")

    old_family = next(text for *_, name_id, text in map(read, range(count)) if name_id == 1)
    new_names = {1: lambda old: family, 16: lambda old: family,
                 4: lambda old: old.replace(old_family, family),
                 6: lambda old: old.replace(old_family.replace(" ", ""), family.replace(" ", ""))}
    records = []
    for platform, encoding, language, name_id, text in map(read, range(count)):
        text = new_names.get(name_id, lambda old: old)(text)
        records.append((platform, encoding, language, name_id, text.encode("utf-16-be" if platform in (0, 3) else "latin-1")))

    header = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    body, directory = b"", b""
    for platform, encoding, language, name_id, text in records:
        directory += struct.pack(">6H", platform, encoding, language, name_id, len(text), len(body))
        body += text
    new_table = header + directory + body

    font += b"\0" * (-len(font) % 4)
    new_offset = len(font)
    font += new_table
    struct.pack_into(">III", font, entry + 4, checksum(new_table), new_offset, len(new_table))
    open(target, "wb").write(font)


main()
