#!/usr/bin/env python3
"""Writes an archive whose frames are as large as a frame can be described:
a small file that asks for gigabytes once its frames are rendered, with the
archive and sprite builder of tests/fixtures.

usage: huge_frames.py OUTDIR [SIDE [FRAMES]]

OUTDIR/huge.vro holds sprite/huge.img, a version-2 sprite container of
FRAMES (16 unless given) A8R8G8B8 frames of SIDE x SIDE pixels (16000
unless given), each the zlib stream (level 9) of its zero bytes: for 16000,
1 024 000 000 bytes in about 1 MB, and an archive of about 16 MB.
"""
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import vro_fixtures as vf  # noqa: E402


def zeros_deflated(length):
    """zlib level 9 of length zero bytes, made a piece at a time."""
    compressor = zlib.compressobj(9)
    piece = bytes(1 << 24)
    out = []
    while length:
        n = min(length, len(piece))
        out.append(compressor.compress(piece[:n]))
        length -= n
    out.append(compressor.flush())
    return b"".join(out)


def huge_frame(side, data):
    frame = vf.Frame(16, 6, side, side, b"", readable=False)
    frame.data, frame.stored_size = data, len(data)
    return frame


def main(out, side=16000, frames=16):
    os.makedirs(out, exist_ok=True)
    data = zeros_deflated(side * side * 4)
    sprite, _ = vf.Sprite(2, "A", [huge_frame(side, data) for _ in range(frames)]).build()
    archive, _ = vf.build_archive([vf.Item("sprite/huge.img", sprite)], digest=True)
    with open(os.path.join(out, "huge.vro"), "wb") as f:
        f.write(archive)


if __name__ == "__main__":
    main(sys.argv[1], *map(int, sys.argv[2:4]))
