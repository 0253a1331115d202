#!/usr/bin/env python3
"""Writes the archive that the tests of the page's extraction and sound
functions open, using the archive and sprite builder of tests/fixtures.

usage: api_fixtures.py OUTDIR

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


if __name__ == "__main__":
    main(sys.argv[1])
