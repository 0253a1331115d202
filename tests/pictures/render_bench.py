#!/usr/bin/python3
"""Frames for the rendering benchmark, and Pillow doing the same work on them.

Usage: render_bench.py build OUTDIR            writes OUTDIR/bench.vro and OUTDIR/payloads.pickle
       render_bench.py pillow OUTDIR [ROUNDS]  prints "ENTRY LEVEL FRAMES_PER_SECOND FRAMES_PER_CPU_SECOND
                                               PNG_BYTES" per entry and level, the best of ROUNDS (default 1)
                                               rounds of at least 300 frames and a second each: frames per
                                               second of wall-clock time and of processor time, and the
                                               average size of a frame's file

bench.vro holds three sprite containers of 300 frames of 256 x 256 pixels:
dxt5.img (version 5, each frame the whole of its own DXT5 texture),
argb.img (version 2, A8R8G8B8, zlib) and palette.img (version 4, palette
indices, zlib). payloads.pickle keeps the same stored bytes for Pillow, which
inflates and decodes each frame and saves it as an RGBA PNG at level 0 and at
its default level, as the program renders and encodes the frames.
"""
import io
import os
import pickle
import random
import struct
import sys
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, HERE)

from PIL import Image, ImageDraw  # noqa: E402

import dds_fixtures as dds  # noqa: E402
import vro_fixtures as vf  # noqa: E402

FRAMES = 300
SIZE = 256


def sprite_picture(rng):
    """A sprite-like RGBA picture: shaded shapes on a transparent ground, with a little grain."""
    image = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    shade = Image.radial_gradient("L")
    for _ in range(6):
        x, y = rng.randrange(SIZE - 60), rng.randrange(SIZE - 60)
        w, h = rng.randrange(40, 200), rng.randrange(40, 200)
        colour = Image.new("RGBA", (w, h), tuple(rng.randrange(256) for _ in range(3)) + (rng.randrange(128, 256),))
        lit = Image.composite(colour, Image.new("RGBA", (w, h), (0, 0, 0, colour.getpixel((0, 0))[3])),
                              shade.resize((w, h)).point(lambda v: 255 - v // 2))
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).ellipse((0, 0, w - 1, h - 1), fill=255)
        image.paste(lit, (x, y), mask)
    grain = Image.effect_noise((SIZE, SIZE), 20).convert("RGBA")
    grain.putalpha(image.getchannel("A"))
    # Fully transparent pixels are black, as sprite tools store them.
    visible = image.getchannel("A").point(lambda a: 255 if a else 0)
    return Image.composite(Image.blend(image, grain, 0.03), Image.new("RGBA", image.size), visible)


def encode_dxt5(image):
    """A plain DXT5 encoder: per block, the lightest and darkest colours as
    ends, the extreme alphas as alpha ends, each pixel its nearest entry."""
    px = image.tobytes()
    out = bytearray()
    for by in range(0, SIZE, 4):
        for bx in range(0, SIZE, 4):
            block = [px[((by + r) * SIZE + bx + c) * 4:((by + r) * SIZE + bx + c) * 4 + 4]
                     for r in range(4) for c in range(4)]
            alphas = [p[3] for p in block]
            a0, a1 = max(alphas), min(alphas)
            if a0 == a1:
                out += bytes((a0, a1)) + bytes(6)
            else:
                table = [a0, a1] + [((7 - i) * a0 + i * a1) // 7 for i in range(1, 7)]
                bits = 0
                for i, a in enumerate(alphas):
                    bits |= min(range(8), key=lambda k: abs(table[k] - a)) << (3 * i)
                out += bytes((a0, a1)) + bits.to_bytes(6, "little")
            lum = [p[0] * 3 + p[1] * 6 + p[2] for p in block]
            hi, lo = block[lum.index(max(lum))], block[lum.index(min(lum))]
            c0 = (hi[0] >> 3) << 11 | (hi[1] >> 2) << 5 | hi[2] >> 3
            c1 = (lo[0] >> 3) << 11 | (lo[1] >> 2) << 5 | lo[2] >> 3
            if c0 == c1:
                out += struct.pack("<HH", c0, c1) + bytes(4)
                continue
            if c0 < c1:
                c0, c1, hi, lo = c1, c0, lo, hi
            ends = [(hi[0], hi[1], hi[2]), (lo[0], lo[1], lo[2])]
            colours = ends + [tuple((2 * a + b) // 3 for a, b in zip(*ends)), tuple((a + 2 * b) // 3 for a, b in zip(*ends))]
            bits = 0
            for i, p in enumerate(block):
                best = min(range(4), key=lambda k: sum((colours[k][j] - p[j]) ** 2 for j in range(3)))
                bits |= best << (2 * i)
            out += struct.pack("<HHI", c0, c1, bits)
    return dds.header(SIZE, SIZE, b"DXT5", dds.DDPF_FOURCC) + bytes(out)


def build(outdir):
    rng = random.Random(2108)
    Frame, Texture, Sprite = vf.Frame, vf.Texture, vf.Sprite
    payloads = {"dxt5.img": [], "argb.img": [], "palette.img": []}

    # Encoding is slow here: 20 pictures, each stored as 15 textures of its own.
    distinct = [zlib.compress(encode_dxt5(sprite_picture(rng))) for _ in range(20)]
    textures = [Texture(20, SIZE, SIZE, distinct[i % len(distinct)]) for i in range(FRAMES)]
    payloads["dxt5.img"] = [t.data for t in textures]
    dxt5 = Sprite(5, "A", [Frame(20, 6, SIZE, SIZE, tex=(0, i, 0, 0, SIZE, SIZE, 0)) for i in range(FRAMES)],
                  textures=textures)

    argb_frames = []
    for _ in range(FRAMES):
        raw = sprite_picture(rng).tobytes("raw", "BGRA")
        frame = Frame(16, 6, SIZE, SIZE, raw)
        argb_frames.append(frame)
        payloads["argb.img"].append(frame.data)
    argb = Sprite(2, "A", argb_frames)

    quantised = sprite_picture(rng).convert("RGB").quantize(256)
    colours = [tuple(quantised.getpalette()[3 * i:3 * i + 3]) + (255 if i else 0,) for i in range(256)]
    palette_frames = []
    for _ in range(FRAMES):
        indices = sprite_picture(rng).convert("RGB").quantize(palette=quantised, dither=Image.Dither.NONE).tobytes()
        frame = Frame(14, 6, SIZE, SIZE, indices)
        palette_frames.append(frame)
        payloads["palette.img"].append(frame.data)
    palette = Sprite(4, "A", palette_frames, palettes=[colours])
    payloads["colours"] = bytes(c for colour in colours for c in colour)

    items = [vf.Item(name, sprite.build()[0]) for name, sprite in
             (("dxt5.img", dxt5), ("argb.img", argb), ("palette.img", palette))]
    archive, _ = vf.build_archive(items, digest=True)
    with open(os.path.join(outdir, "bench.vro"), "wb") as f:
        f.write(archive)
    with open(os.path.join(outdir, "payloads.pickle"), "wb") as f:
        pickle.dump(payloads, f)


def decode(entry, data, colours):
    raw = zlib.decompress(data)
    if entry == "dxt5.img":
        image = Image.open(io.BytesIO(raw))
        image.load()
        return image
    if entry == "argb.img":
        return Image.frombuffer("RGBA", (SIZE, SIZE), raw, "raw", "BGRA", 0, 1)
    image = Image.frombytes("P", (SIZE, SIZE), raw)
    image.putpalette(colours, "RGBA")
    return image.convert("RGBA")


def pillow(outdir, rounds="1"):
    with open(os.path.join(outdir, "payloads.pickle"), "rb") as f:
        payloads = pickle.load(f)
    for entry in ("dxt5.img", "argb.img", "palette.img"):
        for level in (0, 6):
            best, best_cpu = 0, 0
            for _ in range(int(rounds)):
                frames, written, start, start_cpu = 0, 0, time.perf_counter(), time.process_time()
                while frames < FRAMES or time.perf_counter() - start < 1.0:
                    for data in payloads[entry]:
                        out = io.BytesIO()
                        decode(entry, data, payloads["colours"]).save(out, "PNG", compress_level=level)
                        written += out.tell()
                    frames += FRAMES
                rate = frames / (time.perf_counter() - start)
                if rate > best:
                    best, best_cpu = rate, frames / (time.process_time() - start_cpu)
            print(entry, level, best, best_cpu, written // frames)


if __name__ == "__main__":
    {"build": build, "pillow": pillow}[sys.argv[1]](*sys.argv[2:])
