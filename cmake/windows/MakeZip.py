#!/usr/bin/env python3
"""Zips a folder the same, byte for byte, wherever and whenever it is built: its entries in name
order, every one dated DATE (seconds since 1970, UTC), with fixed permissions and no extra fields
(no owner, no access or change times). The folder's files are dated DATE too, for the installer,
which keeps each file's date.
    MakeZip.py OUT.zip PARENT FOLDER DATE      (FOLDER, inside PARENT, is what the zip holds)"""
import os
import sys
import time
import zipfile


def main():
    out, parent, folder, date = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    stamp = time.gmtime(max(date, 315532800))[:6]  # zip dates start in 1980
    names = []
    for root, dirs, files in os.walk(os.path.join(parent, folder)):
        relative = os.path.relpath(root, parent)
        names.append(relative + "/")
        names.extend(os.path.join(relative, name) for name in files)
    for name in names:
        os.utime(os.path.join(parent, name), (date, date))
    with zipfile.ZipFile(out + ".part", "w") as archive:
        for name in sorted(names):
            entry = zipfile.ZipInfo(name, stamp)
            entry.create_system = 3  # Unix, for the permissions below
            if name.endswith("/"):
                entry.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(entry, b"")
            else:
                entry.external_attr = 0o100644 << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                with open(os.path.join(parent, name), "rb") as source:
                    archive.writestr(entry, source.read(), compresslevel=9)
    os.replace(out + ".part", out)


main()
