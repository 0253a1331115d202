#!/usr/bin/env python3
"""Writes an archive whose sprite has two large frames that look different,
each a small zlib stream, with the archive and sprite builder of
tests/fixtures: an animated GIF that lists them in turn must hold every
frame on its own.

usage: gif_frames.py OUTDIR [SIDE]

OUTDIR/frames.vro holds sprite/two.img, a version-2 sprite container of two
A8R8G8B8 frames of SIDE x SIDE pixels (8000 unless given), both with the key
point (0, 0): frame 0 is transparent (zero bytes), frame 1 is opaque and
striped: row y has the colour STRIPES[(y // BAND) % 4]. For 8000, each frame
is 256 000 000 bytes drawn, and the archive is about 500 KB.
"""
import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, HERE)
import vro_fixtures as vf  # noqa: E402
from huge_frames import huge_frame, zeros_deflated  # noqa: E402

# Opaque colours as B, G, R, A bytes, the order of the frame's pixels.
STRIPES = [bytes((0x20, 0x40, 0xC0, 0xFF)), bytes((0xF0, 0xE0, 0x10, 0xFF)),
           bytes((0x00, 0x00, 0x00, 0xFF)), bytes((0xFF, 0xFF, 0xFF, 0xFF))]
BAND = 100


def deflated_rows(side, row_of):
    """zlib of side rows, row y being row_of(y), made a row at a time."""
    compressor = zlib.compressobj(6)
    out = [compressor.compress(row_of(y)) for y in range(side)]
    out.append(compressor.flush())
    return b"".join(out)


def main(out, side=8000):
    os.makedirs(out, exist_ok=True)
    rows = [colour * side for colour in STRIPES]
    frames = [huge_frame(side, zeros_deflated(side * side * 4)),
              huge_frame(side, deflated_rows(side, lambda y: rows[(y // BAND) % len(rows)]))]
    sprite, _ = vf.Sprite(2, "A", frames).build()
    archive, _ = vf.build_archive([vf.Item("sprite/two.img", sprite)], digest=True)
    with open(os.path.join(out, "frames.vro"), "wb") as f:
        f.write(archive)


if __name__ == "__main__":
    main(sys.argv[1], *map(int, sys.argv[2:3]))
