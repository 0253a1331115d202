#!/usr/bin/env python3
"""Writes the archives that the tests of the page's editing functions edit,
using the archive and sprite builder of tests/fixtures.

usage: edit_fixtures.py OUTDIR
       edit_fixtures.py --bench OUTDIR   OUTDIR/frames300.vro holding sprite/frames300.img
                                         (version 2, 300 frames of 128 x 128 A8R8G8B8
                                         pixels) and OUTDIR/pictures/0.png .. 299.png
                                         (128 x 128 RGBA), the pictures of the import

OUTDIR/edit.vro (encoded names, index digest) holds:
  sprite/v2.img  version 2: frame 0 format 14 (A1R5G5B5), 2 x 2, key point
                 (1, 2); frame 1 format 16 (A8R8G8B8), 2 x 2, key point (3, 4);
                 frame 2 a link to frame 0
  sprite/v4.img  version 4, one palette of 4 colours; frame 0 format 14, 2 x 2
                 palette indices 0 1 2 3
  sprite/v6.img  version 6, palettes of 2 colours each (3 of them); frames 0
                 and 1 format 14, 2 x 2 palette indices
  a.bin, b.bin, c.bin  plain bytes ("first", "second", "third")
OUTDIR/entries/<entry name with '/' as '_'> holds each entry's bytes.
OUTDIR/other.vro (plain names) holds:
  sprite/red.img  version 2, 2 frames of 2 x 2 opaque red A8R8G8B8 pixels at (0, 0)
  plain.bin       plain bytes
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import vro_fixtures as vf  # noqa: E402

# Pixels as a reader decodes them.
A1R5G5B5 = bytes((0x1F, 0x80)) * 4          # opaque blue
A8R8G8B8 = bytes((0, 0xFF, 0, 0xFF)) * 4     # opaque green (bytes B, G, R, A)
RED = bytes((0, 0, 0xFF, 0xFF)) * 4


def sprites():
    v2, _ = vf.Sprite(2, "A", [vf.Frame(14, 6, 2, 2, A1R5G5B5, x=1, y=2), vf.Frame(16, 6, 2, 2, A8R8G8B8, x=3, y=4),
                               vf.Link(0)]).build()
    v4, _ = vf.Sprite(4, "A", [vf.Frame(14, 6, 2, 2, bytes((0, 1, 2, 3)))],
                      palettes=[[(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (0, 0, 0, 0)]]).build()
    v6, _ = vf.Sprite(6, "A", [vf.Frame(14, 6, 2, 2, bytes((0, 1, 1, 0))), vf.Frame(14, 6, 2, 2, bytes((1, 0, 0, 1)))],
                      palettes=[[(255, 0, 0, 255), (0, 255, 0, 255)], [(0, 0, 255, 255), (255, 255, 0, 255)],
                                [(0, 255, 255, 255), (255, 0, 255, 255)]]).build()
    return v2, v4, v6


def main(out):
    os.makedirs(out, exist_ok=True)
    v2, v4, v6 = sprites()
    entries = [("sprite/v2.img", v2), ("sprite/v4.img", v4), ("sprite/v6.img", v6),
               ("a.bin", b"first"), ("b.bin", b"second"), ("c.bin", b"third")]
    archive, _ = vf.build_archive([vf.Item(name, data) for name, data in entries], digest=True)
    with open(os.path.join(out, "edit.vro"), "wb") as f:
        f.write(archive)
    os.makedirs(os.path.join(out, "entries"), exist_ok=True)
    for name, data in entries:
        with open(os.path.join(out, "entries", name.replace("/", "_")), "wb") as f:
            f.write(data)
    red, _ = vf.Sprite(2, "A", [vf.Frame(16, 6, 2, 2, RED), vf.Frame(16, 6, 2, 2, RED)]).build()
    other, _ = vf.build_archive([vf.Item("sprite/red.img", red, encoded=False),
                                 vf.Item("plain.bin", b"plain", encoded=False)], digest=False)
    with open(os.path.join(out, "other.vro"), "wb") as f:
        f.write(other)


def png(width, height, rgba):
    """A PNG picture of 8-bit RGBA pixels, rows in order."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def shaded(width, height, seed, order):
    """Pixels in a gradient that differs by seed; order names the bytes of a pixel."""
    ramp = bytes(k & 255 for k in range(width + height + 512))
    alpha = bytes(255 if k % 16 else 128 for k in range(width + height))
    planes = {
        "r": bytes(((2 * x + seed) & 255) for x in range(width)) * height,
        "g": b"".join(bytes(((2 * y + 3 * seed) & 255,)) * width for y in range(height)),
        "b": b"".join(ramp[(y + 7 * seed) & 255:((y + 7 * seed) & 255) + width] for y in range(height)),
        "a": b"".join(alpha[y:y + width] for y in range(height)),
    }
    out = bytearray(width * height * 4)
    for i, c in enumerate(order):
        out[i::4] = planes[c]
    return bytes(out)


def write_bench(out):
    side = 128
    frames = [vf.Frame(16, 6, side, side, shaded(side, side, i, "bgra"), x=i % 7, y=i % 5) for i in range(300)]
    sprite, _ = vf.Sprite(2, "A", frames).build()
    archive, _ = vf.build_archive([vf.Item("sprite/frames300.img", sprite), vf.Item("a.bin", b"first"),
                                   vf.Item("b.bin", vf.pattern(100000, 3))], digest=True)
    os.makedirs(os.path.join(out, "pictures"), exist_ok=True)
    with open(os.path.join(out, "frames300.vro"), "wb") as f:
        f.write(archive)
    for i in range(300):
        with open(os.path.join(out, "pictures", "%d.png" % i), "wb") as f:
            f.write(png(side, side, shaded(side, side, i + 1000, "rgba")))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--bench":
        write_bench(sys.argv[2])
    else:
        main(sys.argv[1])
