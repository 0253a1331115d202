#!/usr/bin/env python3
"""Writes the archive whose frames the interface cannot draw, with the
archive and sprite builder of tests/fixtures.

usage: frames_fixtures.py OUTDIR

OUTDIR/frames.vro:
  sprite/walk.img   version 2: frames 0 and 2 are 12 x 12 tiles, frames 1
                    and 3 hold zlib data that is noise
  sprite/run.img    version 2: frame 0 holds noise, frame 1 is a tile
  sprite/huge.img   version 2: frame 0 is 12000 x 12000 A8R8G8B8 (the zlib
                    stream of its zero bytes): drawing it takes more than
                    the program sets aside for pictures; frame 1 is a tile
  sprite/blank.img  version 2: its one frame holds noise, so no frame of it
                    can be drawn
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "fixtures"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, HERE)
import vro_fixtures as vf  # noqa: E402
from huge_frames import huge_frame, zeros_deflated  # noqa: E402
from ui_fixtures import tile  # noqa: E402

HUGE = 12000


def noise(seed):
    frame = vf.Frame(16, 6, 12, 12, bytes(12 * 12 * 4))
    frame.data = vf.pattern(len(frame.data), seed)
    return frame


def main(out):
    os.makedirs(out, exist_ok=True)
    sprites = {
        "sprite/walk.img": [tile((60, 180, 90)), noise(1), tile((200, 60, 60)), noise(2)],
        "sprite/run.img": [noise(3), tile((40, 40, 220))],
        "sprite/huge.img": [huge_frame(HUGE, zeros_deflated(HUGE * HUGE * 4)), tile((220, 200, 40))],
        "sprite/blank.img": [noise(4)],
    }
    items = [vf.Item(name, vf.Sprite(2, "A", frames).build()[0]) for name, frames in sprites.items()]
    archive, _ = vf.build_archive(items, digest=True)
    with open(os.path.join(out, "frames.vro"), "wb") as f:
        f.write(archive)


if __name__ == "__main__":
    main(sys.argv[1])
