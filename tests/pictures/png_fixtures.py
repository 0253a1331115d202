#!/usr/bin/python3
"""Writes PNG test files and the pixels they hold, for the PNG decoder.

Usage: png_fixtures.py OUTDIR

Most files are written by Pillow; the kinds Pillow does not write (16-bit
colour, Adam7 interlacing, extra ancillary chunks) are put together chunk by
chunk below. OUTDIR/cases.txt has one line per case: NAME RESULT WIDTH HEIGHT,
RESULT being "ok" (NAME.bgra holds the expected B, G, R, A pixels) or "fail".
"""
import io
import os
import random
import struct
import sys
import zlib

from PIL import Image

ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(width, height, bit_depth, colour_type, rows, interlace=False, extra=b""):
    """rows: the raw bytes of each row (no filter byte), full size."""
    bpp = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type] * bit_depth // 8
    raw = bytearray()
    if interlace:
        for x0, y0, dx, dy in ADAM7:
            xs = range(x0, width, dx)
            if not xs:
                continue
            for y in range(y0, height, dy):
                raw.append(0)
                for x in xs:
                    raw += rows[y][x * bpp:(x + 1) * bpp]
    else:
        for row in rows:
            raw += b"\0" + row
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 1 if interlace else 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(bytes(raw)))
            + chunk(b"IEND", b""))


def insert_chunks(png, chunks):
    """Places the chunks right before the first IDAT."""
    at = png.index(b"IDAT") - 4
    return png[:at] + chunks + png[at:]


def saved(image, **params):
    out = io.BytesIO()
    image.save(out, "PNG", **params)
    return out.getvalue()


def pillow_bgra(png):
    return Image.open(io.BytesIO(png)).convert("RGBA").tobytes("raw", "BGRA")


def main(outdir):
    rng = random.Random(2105)
    cases = []

    def case(name, png, expected, w=0, h=0):
        with open(os.path.join(outdir, name + ".png"), "wb") as f:
            f.write(png)
        if expected is None:
            cases.append(f"{name} fail 0 0")
            return
        assert len(expected) == w * h * 4, name
        with open(os.path.join(outdir, name + ".bgra"), "wb") as f:
            f.write(expected)
        cases.append(f"{name} ok {w} {h}")

    def noise(n):
        return bytes(rng.getrandbits(8) for _ in range(n))

    w, h = 13, 9
    rgba = Image.frombytes("RGBA", (w, h), noise(w * h * 4))
    palette = Image.frombytes("P", (w, h), bytes(rng.randrange(6) for _ in range(w * h)))
    palette.putpalette(noise(6 * 3))
    few_colours = rgba.convert("RGB").quantize(4).convert("RGB")
    for name, png in (
        ("rgba8", saved(rgba)),
        ("rgb8", saved(rgba.convert("RGB"))),
        ("rgb8_trns", saved(few_colours, transparency=few_colours.getpixel((0, 0)))),
        ("grey8", saved(rgba.convert("L"))),
        ("grey_alpha8", saved(rgba.convert("LA"))),
        ("grey1", saved(rgba.convert("1"))),
        ("palette", saved(palette)),
        ("palette_trns", saved(palette, transparency=bytes([0, 128, 255, 7]))),
        ("palette_4bit", saved(palette, bits=4)),
        ("palette_2bit_trns", saved(palette.point(lambda v: v % 4), bits=2, transparency=bytes([0, 80]))),
    ):
        case(name, png, pillow_bgra(png), w, h)

    # 16-bit channels, scaled to 8 bits with rounding.
    values = [[rng.getrandbits(16) for _ in range(w * 4)] for _ in range(h)]
    rows = [struct.pack(f">{w * 4}H", *row) for row in values]
    expected = bytearray()
    for row in values:
        for x in range(w):
            r, g, b, a = (round(v / 257) for v in row[4 * x:4 * x + 4])
            expected += bytes((b, g, r, a))
    case("rgba16", png_file(w, h, 16, 6, rows), bytes(expected), w, h)
    grey = [[rng.getrandbits(16) for _ in range(w)] for _ in range(h)]
    expected = b"".join(bytes((round(v / 257),) * 3 + (255,)) for row in grey for v in row)
    case("grey16", png_file(w, h, 16, 0, [struct.pack(f">{w}H", *row) for row in grey]), expected, w, h)

    # Adam7 interlacing, at a size where some passes are empty.
    iw, ih = 11, 6
    rows = [noise(iw * 4) for _ in range(ih)]
    expected = b"".join(bytes((r[x + 2], r[x + 1], r[x], r[x + 3])) for r in rows for x in range(0, iw * 4, 4))
    case("interlaced", png_file(iw, ih, 8, 6, rows, interlace=True), expected, iw, ih)

    # Background and significant-bits chunks leave the pixels as stored;
    # a gAMA of 1/2.2 meets the display gamma and changes nothing.
    plain = saved(rgba)
    case("bkgd_sbit", insert_chunks(plain, chunk(b"sBIT", bytes((5, 6, 5, 4))) + chunk(b"bKGD", struct.pack(">3H", 255, 0, 0))),
         pillow_bgra(plain), w, h)
    case("gamma_neutral", insert_chunks(plain, chunk(b"gAMA", struct.pack(">I", 45455))), pillow_bgra(plain), w, h)
    case("palette_bkgd", insert_chunks(saved(palette), chunk(b"bKGD", bytes((2,)))), pillow_bgra(saved(palette)), w, h)

    # Refused files.
    case("empty", b"", None)
    case("not_png", b"GIF89a" + bytes(40), None)
    case("signature_only", plain[:8], None)
    case("truncated", plain[:len(plain) // 2], None)
    bad_crc = bytearray(plain)
    idat = plain.index(b"IDAT")
    bad_crc[idat + 8] ^= 0xFF
    case("bad_crc", bytes(bad_crc), None)
    case("huge", png_file(20000, 20000, 8, 6, []), None)
    case("no_idat", plain[:33] + chunk(b"IEND", b""), None)

    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        f.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
