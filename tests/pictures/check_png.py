#!/usr/bin/python3
"""Checks PNG files with pngcheck and decodes them with Pillow.

Usage: check_png.py FILE...

Exits 1 when pngcheck refuses a file. For each FILE, writes FILE.bgra with
the B, G, R, A pixels Pillow reads and prints "FILE MODE WIDTH HEIGHT".
"""
import subprocess
import sys

from PIL import Image

for path in sys.argv[1:]:
    check = subprocess.run(["pngcheck", "-q", path], capture_output=True, text=True)
    if check.returncode != 0:
        print(f"pngcheck refuses {path}: {check.stdout}{check.stderr}", file=sys.stderr)
        sys.exit(1)
    with Image.open(path) as image:
        print(path, image.mode, image.width, image.height)
        with open(path + ".bgra", "wb") as f:
            f.write(image.convert("RGBA").tobytes("raw", "BGRA"))
