#!/usr/bin/env python3
"""Writes the archive that the tests of the page's extraction and sound
functions open, using the archive and sprite builder of tests/fixtures.

usage: api_fixtures.py OUTDIR
       api_fixtures.py --bench OUTDIR   OUTDIR/bench1g.vro: 2048 entries, 1 GiB of data

OUTDIR/game.vro holds:
  sprite/twelve.img  a version-2 sprite container of 12 frames, each 2 x 2
                     A8R8G8B8 pixels of one colour (frame i: red 20 * i,
                     green 255, blue 0, opaque) with its key point at (i, 0)
  sprite/none.img    a sprite container without frames
  sound/beep.wav     a short sound (RIFF)
  a.img, b.img       plain bytes
  text.txt           plain text
OUTDIR/<entry name with '/' as '_'> holds each entry's bytes.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import vro_fixtures as vf  # noqa: E402


def wav():
    samples = b"".join(struct.pack("<h", (i % 40 - 20) * 800) for i in range(800))
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main(out):
    os.makedirs(out, exist_ok=True)
    frames = [vf.Frame(16, 6, 2, 2, bytes((0, 255, 20 * i, 255)) * 4, x=i, y=0) for i in range(12)]
    twelve, _ = vf.Sprite(2, "A", frames).build()
    none, _ = vf.Sprite(2, "A", []).build()
    entries = [("sprite/twelve.img", twelve), ("sprite/none.img", none), ("sound/beep.wav", wav()),
               ("a.img", b"first entry"), ("b.img", b"second entry"), ("text.txt", b"plain text")]
    archive, _ = vf.build_archive([vf.Item(name, data) for name, data in entries], digest=True)
    with open(os.path.join(out, "game.vro"), "wb") as f:
        f.write(archive)
    for name, data in entries:
        with open(os.path.join(out, name.replace("/", "_")), "wb") as f:
            f.write(data)


def write_bench(out):
    """An archive of 2048 entries of 64 KiB to 960 KiB, exactly 1 GiB of
    data, with plain names in 32 folders; written as it goes."""
    count = 2048
    sizes = [(64 + (i * 37) % 897) * 1024 for i in range(count)]
    sizes[-1] += (1 << 30) - sum(sizes)
    block = vf.pattern(1 << 20, 7)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "bench1g.vro"), "wb") as f:
        f.write(vf.VRO_MAGIC + vf.u32(count))
        offset = 20 + vf.RECORD * count
        for i, size in enumerate(sizes):
            f.write(vf.u32(offset, size) + vf.name_field("data/folder%02d/entry_%04d.bin" % (i % 32, i), False))
            offset += size
        for size in sizes:
            while size:
                n = min(size, len(block))
                f.write(block[:n])
                size -= n


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--bench":
        write_bench(sys.argv[2])
    else:
        main(sys.argv[1])
