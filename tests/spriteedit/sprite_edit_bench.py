#!/usr/bin/python3
"""Inputs of the sprite editing benchmarks, and Python doing the same work.

Usage: sprite_edit_bench.py import-build OUTDIR        OUTDIR/bench.vro (one entry "a.img": a version-2
                                                       container of 300 frames) and OUTDIR/frames/0.png
                                                       to 299.png, sprite-like 256 x 256 RGBA pictures
       sprite_edit_bench.py import OUTDIR ROUNDS       Pillow decodes each picture to B, G, R, A pixels
                                                       and zlib compresses them (default level), as the
                                                       frame import does; prints the best seconds
                                                       (wall clock, then processor)
       sprite_edit_bench.py merge-build OUTDIR         OUTDIR/s0.img to s2.img: version-2 containers of
                                                       300 frames of 256 x 256 (A8R8G8B8, zlib), their
                                                       key points apart
       sprite_edit_bench.py merge OUTDIR ROUNDS        numpy merges them as the program does: reads the
                                                       three containers, inflates each frame, lays the
                                                       frames over each other (blend_reference.compose,
                                                       float32), compresses each merged frame and
                                                       writes the merged container to memory; prints
                                                       the best seconds (wall clock, then processor)
"""
import io
import os
import random
import struct
import sys
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in ("fixtures", "pictures", "merge"):
    sys.path.insert(0, os.path.join(HERE, "..", folder))

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

import blend_reference  # noqa: E402
import render_bench  # noqa: E402
import vro_fixtures as vf  # noqa: E402

FRAMES = 300
SIZE = 256


def pictures(seed):
    rng = random.Random(seed)
    return [render_bench.sprite_picture(rng) for _ in range(FRAMES)]


def container(frames):
    """A version-2 container of (picture, x, y) frames, A8R8G8B8 and zlib."""
    nodes = [vf.Frame(16, 6, SIZE, SIZE, picture.tobytes("raw", "BGRA"), x=x, y=y) for picture, x, y in frames]
    return vf.Sprite(2, "A", nodes).build()[0]


def import_build(outdir):
    os.makedirs(os.path.join(outdir, "frames"), exist_ok=True)
    for i, picture in enumerate(pictures(130)):
        picture.save(os.path.join(outdir, "frames", "%d.png" % i))
    blank = vf.Frame(14, 5, 1, 1, bytes(2))
    data, _ = vf.build_archive([vf.Item("a.img", vf.Sprite(2, "A", [blank] * FRAMES).build()[0])], digest=True)
    with open(os.path.join(outdir, "bench.vro"), "wb") as f:
        f.write(data)


def timed(work, rounds):
    """Prints the best wall-clock seconds and the best processor seconds of the rounds."""
    wall = cpu = None
    for _ in range(int(rounds)):
        start, start_cpu = time.perf_counter(), time.process_time()
        work()
        elapsed, used = time.perf_counter() - start, time.process_time() - start_cpu
        wall = elapsed if wall is None else min(wall, elapsed)
        cpu = used if cpu is None else min(cpu, used)
    print("%.6f %.6f" % (wall, cpu))


def import_frames(outdir, rounds):
    def work():
        kept = []
        for i in range(FRAMES):
            with Image.open(os.path.join(outdir, "frames", "%d.png" % i)) as image:
                kept.append(zlib.compress(image.convert("RGBA").tobytes("raw", "BGRA")))
    timed(work, rounds)


def merge_build(outdir):
    rng = random.Random(115)
    for s in range(3):
        frames = [(p, rng.randrange(-40, 40), rng.randrange(-40, 40)) for p in pictures(200 + s)]
        with open(os.path.join(outdir, "s%d.img" % s), "wb") as f:
            f.write(container(frames))


def read_frames(data):
    """(pixels, x, y) of each frame of a version-2 container of A8R8G8B8 zlib frames."""
    index_size, version, count = struct.unpack_from("<I4xII", data, 16)
    frames, table, area = [], 32, 32 + index_size
    for _ in range(count):
        fmt, ctype, w, h, size, x, y = struct.unpack_from("<IIIIIii", data, table)
        table += 36
        pixels = np.frombuffer(zlib.decompress(data[area:area + size]), dtype=np.uint8).reshape(h, w, 4)
        frames.append((pixels, x, y))
        area += size
    return frames


def merge(outdir, rounds):
    def work():
        sources = []
        for s in range(3):
            with open(os.path.join(outdir, "s%d.img" % s), "rb") as f:
                sources.append(read_frames(f.read()))
        table, area = io.BytesIO(), io.BytesIO()
        for k in range(FRAMES):
            running = sources[0][k]
            for source in sources[1:]:
                running = blend_reference.compose(source[k], running)
            pixels, x, y = running
            packed = zlib.compress(np.ascontiguousarray(pixels).tobytes())
            table.write(struct.pack("<IIIIIiiII", 16, 6, pixels.shape[1], pixels.shape[0], len(packed), x, y,
                                    SIZE, SIZE))
            area.write(packed)
        out = io.BytesIO()
        out.write(vf.IMG_MAGIC_A + struct.pack("<IIII", len(table.getvalue()), 0, 2, FRAMES))
        out.write(table.getvalue())
        out.write(area.getvalue())
    timed(work, rounds)


if __name__ == "__main__":
    command, outdir = sys.argv[1], sys.argv[2]
    if command == "import-build":
        import_build(outdir)
    elif command == "import":
        import_frames(outdir, sys.argv[3])
    elif command == "merge-build":
        merge_build(outdir)
    elif command == "merge":
        merge(outdir, sys.argv[3])
    else:
        sys.exit(__doc__)
