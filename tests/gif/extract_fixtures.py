#!/usr/bin/env python3
"""Writes the archive that the extraction tests read, with the pictures its
frames must give, using the archive and sprite builder of tests/fixtures.

usage: extract_fixtures.py OUTDIR

OUTDIR/sprite.vro holds:
  sprite/char/a.img  a version-6 sprite container with two palettes:
      frame 0  6 x 4 A8R8G8B8, key point (10, 20), four opaque colours
      frame 1  5 x 3 A8R8G8B8, key point (4, 30), three colours and one
               fully transparent pixel
      frame 2  link to frame 0
      frame 3  3 x 2 palette indices 0-3
      frame 4  data that runs past the end of the entry (cannot be read)
  raw/one.bin, raw/two.bin  plain bytes
  ../evil1.txt, /abs/evil2.txt, \\abs\\evil3.txt, a/../../evil4.txt,
  deep\\..\\evil5.txt  names that point outside any output folder
OUTDIR/frame<N>.bgra are the B, G, R, A pixels frames 0, 1 and 3 (the latter
with each palette: frame3_p1.bgra, frame3_p2.bgra) must render to, and
OUTDIR/raw_one.bin, OUTDIR/raw_two.bin the bytes of the raw entries.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import vro_fixtures as vf  # noqa: E402

COLOURS = [(0x10, 0x20, 0x30, 0xFF), (0xF0, 0x80, 0x00, 0xFF), (0x00, 0xC0, 0x40, 0xFF), (0xFF, 0xFF, 0xFF, 0xFF)]


def bgra(rgba):
    r, g, b, a = rgba
    return bytes((b, g, r, a))


def frame_pixels(width, height, seed, clear=None):
    out = b""
    for i in range(width * height):
        out += b"\x00\x00\x00\x00" if i == clear else bgra(COLOURS[(i * 7 + seed) % (3 + seed % 2)])
    return out


def main(out):
    os.makedirs(out, exist_ok=True)
    f0 = frame_pixels(6, 4, 1)
    f1 = frame_pixels(5, 3, 2, clear=7)
    indices = bytes([0, 1, 2, 3, 2, 1])
    palettes = [[(0xFF, 0, 0, 0xFF), (0, 0xFF, 0, 0xFF), (0, 0, 0xFF, 0x80), (1, 2, 3, 0)],
                [(9, 9, 9, 0xFF), (0x80, 0x80, 0x80, 0xFF), (0xFE, 0xFD, 0xFC, 0xFF), (0, 0, 0, 0xFF)]]
    sprite = vf.Sprite(6, "A", [
        vf.Frame(16, 6, 6, 4, f0, x=10, y=20),
        vf.Frame(16, 5, 5, 3, f1, x=4, y=30),
        vf.Link(0),
        vf.Frame(14, 6, 3, 2, indices),
        vf.Frame(16, 6, 2, 2, vf.pattern(16, 3), stored_size=4096, readable=False),
    ], palettes=palettes)
    data, _ = sprite.build()
    one, two = vf.pattern(3000, 1), vf.pattern(70000, 2)
    items = [vf.Item("sprite/char/a.img", data), vf.Item("raw/one.bin", one), vf.Item("raw/two.bin", two)]
    for name in ["../evil1.txt", "/abs/evil2.txt", "\\abs\\evil3.txt", "a/../../evil4.txt", "deep\\..\\evil5.txt"]:
        items.append(vf.Item(name, b"must not be written"))
    archive, _ = vf.build_archive(items, digest=True)
    files = {"sprite.vro": archive, "frame0.bgra": f0, "frame1.bgra": f1, "raw_one.bin": one, "raw_two.bin": two}
    for n, colours in enumerate(palettes, 1):
        files["frame3_p%d.bgra" % n] = b"".join(bgra(colours[i]) for i in indices)
    for name, content in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main(sys.argv[1])
