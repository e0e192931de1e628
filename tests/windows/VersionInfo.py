#!/usr/bin/env python3
"""Fails unless each Windows binary carries version information for VERSION: its FileVersion and
ProductVersion strings (UTF-16 in the version resource, each name followed by its value).
    VersionInfo.py VERSION BINARY..."""
import re
import sys

version = sys.argv[1]
failed = False
for binary in sys.argv[2:]:
    data = open(binary, "rb").read()
    for key in ("FileVersion", "ProductVersion"):
        if not re.search(re.escape(key.encode("utf-16-le")) + b"(\0\0)+" + re.escape(version.encode("utf-16-le")) + b"\0\0", data):
            print(f"FAIL: {binary} has no {key} {version}")
            failed = True
sys.exit(1 if failed else 0)
