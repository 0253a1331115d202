#!/usr/bin/python3
"""Writes the 16-bit pixel formats of sprite containers as 32-bit pixels.

Usage: pixel_reference.py OUTDIR

Written from the formats' bit layouts, for checking the program's
conversions. For each of a4r4g4b4, r5g6b5 and a1r5g5b5:
  NAME.bgra     every 16-bit value 0..65535 expanded to B, G, R, A bytes;
  NAME.reduced  the pixels of sample.bgra reduced to 16-bit little-endian values.
sample.bgra holds random 32-bit pixels.
"""
import os
import random
import struct
import sys


def expand(name, v):
    if name == "a4r4g4b4":
        a, r, g, b = (v >> 12) & 15, (v >> 8) & 15, (v >> 4) & 15, v & 15
        return b * 17, g * 17, r * 17, a * 17
    if name == "r5g6b5":
        r, g, b = v >> 11, (v >> 5) & 63, v & 31
        # the top bits repeated below
        return (b << 3) | (b >> 2), (g << 2) | (g >> 4), (r << 3) | (r >> 2), 255
    if not v & 0x8000:
        return 0, 0, 0, 0
    r, g, b = (v >> 10) & 31, (v >> 5) & 31, v & 31
    return int(b / 31 * 255), int(g / 31 * 255), int(r / 31 * 255), 255


def reduce(name, b, g, r, a):
    if name == "a4r4g4b4":
        return (a // 16) << 12 | (r // 16) << 8 | (g // 16) << 4 | b // 16
    if name == "r5g6b5":
        return (r // 8) << 11 | (g // 4) << 5 | b // 8
    return (a // 128) << 15 | (r // 8) << 10 | (g // 8) << 5 | b // 8


def main(outdir):
    rng = random.Random(2105)
    sample = bytes(rng.getrandbits(8) for _ in range(4 * 4096))
    with open(os.path.join(outdir, "sample.bgra"), "wb") as f:
        f.write(sample)
    for name in ("a4r4g4b4", "r5g6b5", "a1r5g5b5"):
        with open(os.path.join(outdir, name + ".bgra"), "wb") as f:
            f.write(b"".join(bytes(expand(name, v)) for v in range(65536)))
        with open(os.path.join(outdir, name + ".reduced"), "wb") as f:
            f.write(b"".join(struct.pack("<H", reduce(name, *sample[i:i + 4])) for i in range(0, len(sample), 4)))


if __name__ == "__main__":
    main(sys.argv[1])
