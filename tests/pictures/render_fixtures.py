#!/usr/bin/python3
"""Sprite containers to render, and the pictures a correct renderer makes of them.

Usage: render_fixtures.py OUTDIR

Writes OUTDIR/render.vro, an archive of sprite containers made with the
fixture builder of tests/fixtures, and OUTDIR/cases.txt with one line per
render: ENTRY FRAME OPTIONS RESULT WIDTH HEIGHT. OPTIONS is an option string
("-" for none); the item PALETTEGRID=MAXW,MAXH,GAPX,GAPY asks for the palette
grid, which has no option word of its own. RESULT is "ok" (OUTDIR/caseN.bgra,
N counting lines from 0, holds the expected B, G, R, A pixels) or "fail".

Texture pixels come from Pillow's decoding of DDS files written here; the
effects are computed in single precision as the renderer defines them.
"""
import io
import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, HERE)

from PIL import Image  # noqa: E402

import dds_fixtures as dds  # noqa: E402
import pixel_reference  # noqa: E402
import vro_fixtures as vf  # noqa: E402


class Picture:
    """width x height pixels, B, G, R, A bytes each."""

    def __init__(self, width, height, pixels):
        assert len(pixels) == width * height * 4
        self.width, self.height, self.pixels = width, height, bytes(pixels)

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        return self.pixels[i:i + 4]


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def expanded(name, data, width, height):
    values = struct.unpack(f"<{width * height}H", data[:width * height * 2])
    return Picture(width, height, b"".join(bytes(pixel_reference.expand(name, v)) for v in values))


def with_palette(indices, width, height, colours):
    """colours: (r, g, b, a) tuples; an index past the end gives 0."""
    out = bytearray()
    for i in indices:
        r, g, b, a = colours[i] if i < len(colours) else (0, 0, 0, 0)
        out += bytes((b, g, r, a))
    return Picture(width, height, out)


def argb_colours(values):
    return [((v >> 16) & 255, (v >> 8) & 255, v & 255, v >> 24) for v in values]


def crop(p, x, y, w, h):
    return Picture(w, h, b"".join(p.pixels[((y + r) * p.width + x) * 4:((y + r) * p.width + x + w) * 4]
                                   for r in range(h)))


def quarter_turn(p):
    """Counter-clockwise: the new row k is the old column width - 1 - k, read top to bottom."""
    return Picture(p.height, p.width, b"".join(p.pixel(p.width - 1 - k, y) for k in range(p.width)
                                               for y in range(p.height)))


def glow(p):
    out = bytearray()
    for i in range(0, len(p.pixels), 4):
        b, g, r, a = p.pixels[i:i + 4]
        alpha = f32(a / 255)
        b1, g1, r1 = (int(f32(c * alpha)) for c in (b, g, r))
        t = (255 - b1) * (255 - g1) // 255
        s = 255 - t * (255 - r1) // 255
        if s == 0:
            out += bytes(4)
            continue
        sf = f32(s / 255)
        out += bytes(min(255, int(f32(c / sf))) for c in (b1, g1, r1)) + bytes((s,))
    return Picture(p.width, p.height, out)


def multiply(p, colour):
    factors = (colour & 255, (colour >> 8) & 255, (colour >> 16) & 255)
    out = bytearray()
    for i in range(0, len(p.pixels), 4):
        px = p.pixels[i:i + 4]
        a = px[3]
        if a == 0:
            out += bytes(3) + bytes((a,))
            continue
        alpha = f32(a / 255)
        for c in range(3):
            x1 = int(f32(px[c] * alpha))
            out.append(min(255, int(f32((x1 * factors[c] // 255) / alpha))))
        out.append(a)
    return Picture(p.width, p.height, out)


def on_canvas(p, kx, ky):
    w, h = p.width + abs(kx), p.height + abs(ky)
    canvas = bytearray(w * h * 4)
    x0, y0 = max(kx, 0), max(ky, 0)
    for y in range(p.height):
        start = ((y0 + y) * w + x0) * 4
        canvas[start:start + p.width * 4] = p.pixels[y * p.width * 4:(y + 1) * p.width * 4]
    return Picture(w, h, canvas)


def palette_grid(indices, width, height, palettes, max_w, max_h, gap_x, gap_y):
    max_w, max_h = max(max_w, width), max(max_h, height)
    cells = [(0, 0)]
    while len(cells) < len(palettes):
        x, y = cells[-1]
        x += width + gap_x
        if x + width > max_w:
            x, y = 0, y + height + gap_y
        if y + height > max_h:
            break
        cells.append((x, y))
    w = max(x for x, _ in cells) + width
    h = max(y for _, y in cells) + height
    canvas = bytearray(w * h * 4)
    for (x, y), colours in zip(cells, palettes):
        cell = with_palette(indices, width, height, colours)
        for r in range(height):
            start = ((y + r) * w + x) * 4
            canvas[start:start + width * 4] = cell.pixels[r * width * 4:(r + 1) * width * 4]
    return Picture(w, h, canvas)


def dds_texture(rng, fourcc, width, height):
    """A DDS file of random blocks and what Pillow decodes from it."""
    block = 8 if fourcc == b"DXT1" else 16
    data = dds.header(width, height, fourcc, dds.DDPF_FOURCC) + dds.random_blocks(rng, width, height, block)
    image = Image.open(io.BytesIO(data)).convert("RGBA")
    return data, Picture(width, height, image.tobytes("raw", "BGRA"))


def build(outdir):
    rng = random.Random(2108)

    def noise(n):
        return bytes(rng.getrandbits(8) for _ in range(n))

    Frame, Link, Texture, Sprite = vf.Frame, vf.Link, vf.Texture, vf.Sprite
    containers = {}
    cases = []

    def case(entry, frame, options, expected):
        cases.append((entry, frame, options or "-", expected))

    # Direct colour frames of a version-2 container.
    d = [noise(7 * 5 * 4), noise(6 * 4 * 2), noise(5 * 3 * 2), noise(64), noise(400)]
    effects = bytes((255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 200, 128, 90, 80, 70, 0))
    containers["direct.img"] = Sprite(2, "A", [
        Frame(16, 6, 7, 5, d[0], x=-2, y=4),
        Frame(15, 5, 6, 4, d[1]),
        Frame(14, 7, 5, 3, d[2]),
        Link(0),
        Frame(19, 6, 4, 4, d[3]),               # DXT outside a texture: bytes taken as 32-bit pixels
        Frame(16, 6, 4, 4, noise(60)),          # data shorter than the picture
        Frame(21, 5, 2, 2, noise(8)),           # no such pixel format
        Frame(16, 6, 10, 10, d[4], x=-5, y=3),
        Link(3),
        Frame(16, 5, 4, 1, effects, x=3, y=-1),
    ])
    f0 = Picture(7, 5, d[0])
    f1 = expanded("a4r4g4b4", d[1], 6, 4)
    f7 = Picture(10, 10, d[4])
    fx = Picture(4, 1, effects)
    for frame, expected in ((0, f0), (1, f1), (2, expanded("a1r5g5b5", d[2], 5, 3)), (3, f0),
                            (4, Picture(4, 4, d[3])), (5, None), (6, None), (8, f0), (9, fx)):
        case("direct.img", frame, None, expected)
    case("direct.img", 0, "PALETTEINDEX=3", f0)  # no palettes in version 2: the option plays no part
    case("direct.img", 7, "WITHCOORDS", on_canvas(f7, -5, 3))
    case("direct.img", 0, "withcoords", on_canvas(f0, -2, 4))
    case("direct.img", 9, "WITHCOORDS", on_canvas(fx, 3, -1))
    case("direct.img", 0, "GLOWLAYER", glow(f0))
    case("direct.img", 9, "GLOWLAYER", glow(fx))
    case("direct.img", 0, "COLORMULTIPLY=65280", multiply(f0, 0x00FF00))
    case("direct.img", 9, "COLORMULTIPLY=4286611584", multiply(fx, 0xFF808080))
    case("direct.img", 1, "WITHCOORDS&COLORMULTIPLY=16744512&GLOWLAYER",
         multiply(glow(f1), 16744512))
    case("direct.img", 8, "GLOWLAYER&WITHCOORDS", on_canvas(glow(f0), -2, 4))

    # Palette frames of version 4.
    pal4 = [(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0), (10, 20, 30, 40), (200, 100, 50, 255)]
    idx4 = bytes((0, 1, 2, 3, 4, 7, 200, 1))
    a1 = noise(16)
    containers["palette4.img"] = Sprite(4, "A", [
        Frame(14, 6, 4, 2, idx4, x=1, y=2),
        Frame(14, 7, 4, 2, a1),                 # type 7: never palette indices
        Frame(14, 6, 4, 2, a1),                 # two bytes a pixel: A1R5G5B5
        Frame(15, 6, 4, 2, idx4),               # one byte a pixel, but not a palette format
        Link(0),
        Frame(14, 7, 2, 2, bytes(4)),           # type 7 with one byte a pixel: too short for A1R5G5B5
    ], palettes=[pal4])
    p0 = with_palette(idx4, 4, 2, pal4)
    for frame, expected in ((0, p0), (1, expanded("a1r5g5b5", a1, 4, 2)), (2, expanded("a1r5g5b5", a1, 4, 2)),
                            (3, None), (4, p0), (5, None)):
        case("palette4.img", frame, None, expected)
    ext = [0xFF0000FF, 0x00FF00FF]
    case("palette4.img", 0, "PALETTEINDEX=0", p0)
    case("palette4.img", 0, "PALETTEINDEX=3", None)
    case("palette4.img", 0, "EXTPALETTE=FF0000FF00FF00FF", with_palette(idx4, 4, 2, argb_colours(ext)))
    case("palette4.img", 0, "EXTPALETTE=FF0000FF00FF00FF&PALETTEINDEX=5", with_palette(idx4, 4, 2, argb_colours(ext)))
    case("palette4.img", 0, "EXTPALETTE=", Picture(4, 2, bytes(32)))
    case("palette4.img", 0, "WITHCOORDS&GLOWLAYER", on_canvas(glow(p0), 1, 2))
    case("palette4.img", 3, "PALETTEGRID=250,2000,0,0", Picture(4, 2, bytes(32)))  # every cell stays transparent

    containers["nopalette4.img"] = Sprite(4, "A", [Frame(14, 6, 2, 2, bytes((0, 1, 2, 3)))])
    case("nopalette4.img", 0, None, None)
    case("nopalette4.img", 0, "EXTPALETTE=11223344", with_palette(bytes((0, 1, 2, 3)), 2, 2, argb_colours([0x11223344])))
    case("nopalette4.img", 0, "PALETTEGRID=250,2000,0,0", None)  # no palette for a grid either

    # Several palettes of version 6, and the palette grid.
    pal6 = [[(1, 2, 3, 4), (5, 6, 7, 8), (9, 10, 11, 12)], [], vf.grey(256, 5)]
    idx6 = bytes(rng.randrange(256) for _ in range(15))
    containers["palette6.img"] = Sprite(6, "A", [Frame(14, 6, 5, 3, idx6), Link(0)], palettes=pal6)
    case("palette6.img", 1, None, with_palette(idx6, 5, 3, pal6[0]))
    case("palette6.img", 0, "PALETTEINDEX=1", Picture(5, 3, bytes(60)))
    case("palette6.img", 0, "PALETTEINDEX=2", with_palette(idx6, 5, 3, pal6[2]))
    case("palette6.img", 0, "PALETTEINDEX=3", None)
    case("palette6.img", 0, "PALETTEGRID=0,0,1,1", palette_grid(idx6, 5, 3, pal6, 0, 0, 1, 1))
    case("palette6.img", 0, "PALETTEGRID=11,0,1,2", palette_grid(idx6, 5, 3, pal6, 11, 0, 1, 2))

    pal_grid = [vf.grey(4, s) for s in range(5)]
    idx_grid = bytes(rng.randrange(5) for _ in range(100 * 50))
    containers["grid6.img"] = Sprite(6, "A", [Frame(14, 6, 100, 50, idx_grid, x=-9, y=9)], palettes=pal_grid)
    g = palette_grid(idx_grid, 100, 50, pal_grid, 250, 2000, 0, 0)
    assert (g.width, g.height) == (200, 150)
    case("grid6.img", 0, "PALETTEGRID=250,2000,0,0", g)
    case("grid6.img", 0, "PALETTEGRID=250,120,3,2", palette_grid(idx_grid, 100, 50, pal_grid, 250, 120, 3, 2))
    case("grid6.img", 0, "PALETTEGRID=10,10,0,0", with_palette(idx_grid, 100, 50, pal_grid[0]))
    case("grid6.img", 0, "GLOWLAYER&WITHCOORDS&PALETTEGRID=250,2000,0,0", glow(g))

    # Version-5 textures.
    dxt5, t0 = dds_texture(rng, b"DXT5", 64, 32)
    dxt1, t1 = dds_texture(rng, b"DXT1", 16, 16)
    raw32 = noise(8 * 8 * 4)
    raw16 = noise(6 * 6 * 2)
    unknown = dds.header(4, 4, flags=dds.DDPF_RGB, bits=8, masks=(0xE0, 0x1C, 0x3, 0)) + bytes(16)
    unknown_large = dds.header(4096, 4096, flags=dds.DDPF_RGB, bits=8, masks=(0xE0, 0x1C, 0x3, 0))
    pitch_zero = dds.header(64, 64, flags=dds.DDPF_RGB | dds.DDPF_ALPHAPIXELS, bits=32,
                            masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000), pitch=0,
                            header_flags=0x1007 | dds.DDSD_PITCH) + noise(64 * 4)
    t2 = Picture(8, 8, raw32)
    t3 = expanded("a4r4g4b4", raw16, 6, 6)
    pal5 = [(9, 8, 7, 255), (6, 5, 4, 3)]
    idx5 = bytes((1, 0, 1, 1, 0, 5))
    containers["textures.img"] = Sprite(5, "A", [
        Frame(20, 6, 24, 16, tex=(0, 0, 8, 4, 32, 20, 0), x=4, y=-4),
        Frame(20, 6, 10, 20, tex=(0, 0, 40, 2, 60, 12, 1)),      # turned: a 20 x 10 rectangle
        Frame(18, 6, 16, 16, tex=(0, 1, 0, 0, 16, 16, 0)),
        Frame(16, 6, 5, 3, tex=(0, 2, 1, 2, 6, 5, 0)),
        Frame(15, 5, 4, 6, tex=(0, 3, 1, 0, 5, 6, 0)),
        Frame(18, 6, 4, 4, tex=(0, 4, 0, 0, 4, 4, 0)),           # unknown DDS layout: transparent
        Frame(20, 6, 4, 4, tex=(0, 5, 0, 0, 4, 4, 0)),           # data that does not inflate
        Frame(20, 6, 4, 4, tex=(0, 6, 0, 0, 4, 4, 0)),           # no such texture format
        Frame(20, 6, 4, 4, tex=(0, 99, 0, 0, 4, 4, 0)),          # no such texture
        Frame(16, 6, 8, 4, tex=(0, 2, 4, 4, 12, 8, 0)),          # reaches past the texture's right edge
        Frame(16, 6, 3, 3, tex=(0, 2, 5, 5, 2, 8, 0)),           # inverted
        Frame(14, 6, 3, 2, idx5),                                # a palette frame with data of its own
        Link(1),
        Frame(20, 6, 64, 32, tex=(0, 0, 0, 0, 64, 32, 0)),       # the whole texture 0 again
        Frame(16, 6, 8, 8, tex=(0, 2, 0, 0, 4, 4, 0)),           # rectangle smaller than the frame
        Frame(20, 6, 1, 1, tex=(0, 0, 63, 31, 64, 32, 1)),
        Frame(18, 6, 4, 4, tex=(0, 7, 0, 0, 4, 4, 0)),           # a DDS of another size than its texture
        Frame(18, 6, 4, 4, tex=(0, 8, 0, 0, 4, 4, 0)),           # a DDS whose rows all start at one place
        Frame(18, 6, 2, 3, tex=(0, 9, 4000, 9, 4003, 11, 1)),    # a corner of a large transparent texture
    ], palettes=[pal5], textures=[
        Texture(20, 64, 32, zlib.compress(dxt5)),
        Texture(18, 16, 16, zlib.compress(dxt1)),
        Texture(16, 8, 8, zlib.compress(raw32)),
        Texture(15, 6, 6, raw16),
        Texture(18, 4, 4, zlib.compress(unknown)),
        Texture(20, 4, 4, b"not zlib data"),
        Texture(21, 4, 4, zlib.compress(raw32)),
        Texture(18, 8, 8, zlib.compress(dxt1)),
        Texture(18, 64, 64, zlib.compress(pitch_zero)),
        Texture(18, 4096, 4096, zlib.compress(unknown_large)),
    ])
    turned = quarter_turn(crop(t0, 40, 2, 20, 10))
    for frame, expected in (
            (0, crop(t0, 8, 4, 24, 16)), (1, turned), (2, t1), (3, crop(t2, 1, 2, 5, 3)),
            (4, crop(t3, 1, 0, 4, 6)), (5, Picture(4, 4, bytes(64))), (6, None), (7, None), (8, None), (9, None),
            (10, None), (11, with_palette(idx5, 3, 2, pal5)), (12, turned), (13, t0), (14, None),
            (15, crop(t0, 63, 31, 1, 1)), (16, None), (17, None), (18, Picture(2, 3, bytes(24)))):
        case("textures.img", frame, None, expected)
    case("textures.img", 0, "WITHCOORDS&GLOWLAYER", on_canvas(glow(crop(t0, 8, 4, 24, 16)), 4, -4))
    case("textures.img", 11, "PALETTEGRID=250,2000,0,0", with_palette(idx5, 3, 2, pal5))

    # A frame as large as a record can describe, with 64 bytes of data:
    # measured from its record alone, never rendered here.
    containers["huge.img"] = Sprite(2, "A", [Frame(16, 6, 16000, 16000, bytes(64))])

    containers["cycle.img"] = Sprite(2, "A", [Link(1), Link(0), Frame(16, 5, 1, 1, bytes(4))])
    case("cycle.img", 0, None, None)
    items = []
    for name, sprite in containers.items():
        data, _ = sprite.build()
        items.append(vf.Item(name, data))
    items.append(vf.Item("secret.img", containers["direct.img"].build()[0], password=7))
    case("secret.img", 0, None, None)
    case("direct.img", 10, None, None)  # past the node count
    case("missing.img", 0, None, None)
    archive, _ = vf.build_archive(items, digest=True)
    with open(os.path.join(outdir, "render.vro"), "wb") as f:
        f.write(archive)

    lines = []
    for n, (entry, frame, options, expected) in enumerate(cases):
        if expected is None:
            lines.append(f"{entry} {frame} {options} fail 0 0")
            continue
        with open(os.path.join(outdir, f"case{n}.bgra"), "wb") as f:
            f.write(expected.pixels)
        lines.append(f"{entry} {frame} {options} ok {expected.width} {expected.height}")
    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    build(sys.argv[1])
