#!/usr/bin/python3
"""Writes DDS test files and the pictures an independent decoder makes of them.

Usage: dds_fixtures.py OUTDIR

The files are written from the DirectDraw Surface layout (a 128-byte header,
then the top surface); the blocks are random. Expected pixels come from
Pillow where it reads the format, otherwise from the small reference below.
OUTDIR/cases.txt has one line per case: NAME RESULT WIDTH HEIGHT, RESULT being
"ok" (NAME.bgra holds the expected B, G, R, A pixels), "empty" (header
accepted, no pixels) or "fail" (the file is refused).
"""
import io
import os
import random
import struct
import sys

from PIL import Image

DDSD_PITCH = 0x8
DDPF_ALPHAPIXELS = 0x1
DDPF_FOURCC = 0x4
DDPF_RGB = 0x40


def header(width, height, fourcc=b"\0\0\0\0", flags=0, bits=0, masks=(0, 0, 0, 0), pitch=0, header_flags=0x1007):
    h = struct.pack("<4sIIIIIII", b"DDS ", 124, header_flags, height, width, pitch, 0, 1)
    h += b"\0" * 44
    h += struct.pack("<II4sI4I", 32, flags, fourcc, bits, *masks)
    h += struct.pack("<4I", 0x1000, 0, 0, 0) + b"\0" * 4
    assert len(h) == 128
    return h


def random_blocks(rng, width, height, block_bytes):
    count = ((width + 3) // 4) * ((height + 3) // 4)
    return bytes(rng.getrandbits(8) for _ in range(count * block_bytes))


def with_equal_colour_ends(data, block_bytes, colour_offset):
    """Makes every fourth block's colour ends c0 <= c1 (the three-colour case of DXT1)."""
    b = bytearray(data)
    for start in range(0, len(b), block_bytes * 4):
        c = start + colour_offset
        c0, c1 = struct.unpack_from("<HH", b, c)
        struct.pack_into("<HH", b, c, min(c0, c1), max(c0, c1))
    return bytes(b)


def pillow_rgba(dds_bytes):
    return Image.open(io.BytesIO(dds_bytes)).convert("RGBA")


def bgra(image):
    return image.tobytes("raw", "BGRA")


def swap_red_alpha(image):
    r, g, b, a = image.split()
    return Image.merge("RGBA", (a, g, b, r))


def masked_reference(data, width, height, bits, masks, alpha_present, stride, scale):
    """Uncompressed layouts: each channel (value AND mask) >> shift, then scaled."""
    out = bytearray()
    step = bits // 8
    for y in range(height):
        for x in range(width):
            p = y * stride + x * step
            v = int.from_bytes(data[p:p + step], "little")
            ch = []
            for m in masks:
                ch.append((v & m) >> ((m & -m).bit_length() - 1) if m else 0)
            r, g, b, a = ch
            r, g, b = scale[0](r), scale[1](g), scale[2](b)
            a = scale[3](a) if alpha_present and masks[3] else 255
            out += bytes((b, g, r, a))
    return bytes(out)


def main(outdir):
    rng = random.Random(5)
    cases = []

    def ok(name, dds, pixels, w, h):
        with open(os.path.join(outdir, name + ".dds"), "wb") as f:
            f.write(dds)
        with open(os.path.join(outdir, name + ".bgra"), "wb") as f:
            f.write(pixels)
        assert len(pixels) == w * h * 4, name
        cases.append(f"{name} ok {w} {h}")

    def other(name, dds, result, w=0, h=0):
        with open(os.path.join(outdir, name + ".dds"), "wb") as f:
            f.write(dds)
        cases.append(f"{name} {result} {w} {h}")

    # Block formats that Pillow decodes, at sizes that clip the edge blocks.
    for fourcc, block, colour_at in ((b"DXT1", 8, 0), (b"DXT3", 16, 8), (b"DXT5", 16, 8)):
        for w, h in ((64, 64), (5, 3), (13, 7)):
            data = with_equal_colour_ends(random_blocks(rng, w, h, block), block, colour_at)
            dds = header(w, h, fourcc, DDPF_FOURCC) + data
            ok(f"{fourcc.decode()}_{w}x{h}", dds, bgra(pillow_rgba(dds)), w, h)
    # A DXT1 block with equal ends and every index 3: transparent black.
    dds = header(4, 4, b"DXT1", DDPF_FOURCC) + struct.pack("<HH", 0x1234, 0x1234) + b"\xff" * 4
    ok("DXT1_transparent", dds, bytes(64), 4, 4)
    # The premultiplied names share their blocks with DXT3 and DXT5.
    for fourcc, same in ((b"DXT2", b"DXT3"), (b"DXT4", b"DXT5")):
        data = with_equal_colour_ends(random_blocks(rng, 32, 16, 16), 16, 8)
        ok(fourcc.decode(), header(32, 16, fourcc, DDPF_FOURCC) + data,
           bgra(pillow_rgba(header(32, 16, same, DDPF_FOURCC) + data)), 32, 16)
    data = random_blocks(rng, 16, 12, 16)
    ok("RXGB", header(16, 12, b"RXGB", DDPF_FOURCC) + data,
       bgra(swap_red_alpha(pillow_rgba(header(16, 12, b"DXT5", DDPF_FOURCC) + data))), 16, 12)
    for fourcc, block in ((b"ATI1", 8), (b"ATI2", 16)):
        data = random_blocks(rng, 20, 9, block)
        dds = header(20, 9, fourcc, DDPF_FOURCC) + data
        ok(fourcc.decode(), dds, bgra(pillow_rgba(dds)), 20, 9)

    # Uncompressed layouts Pillow reads from their masks.
    w, h = 7, 5
    for name, bits, masks, flags in (
        ("A8R8G8B8", 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), DDPF_RGB | DDPF_ALPHAPIXELS),
        ("A8B8G8R8", 32, (0xFF, 0xFF00, 0xFF0000, 0xFF000000), DDPF_RGB | DDPF_ALPHAPIXELS),
        ("R8G8B8", 24, (0xFF0000, 0xFF00, 0xFF, 0), DDPF_RGB),
    ):
        data = bytes(rng.getrandbits(8) for _ in range(w * h * bits // 8))
        dds = header(w, h, flags=flags, bits=bits, masks=masks) + data
        ok(name, dds, bgra(pillow_rgba(dds)), w, h)

    # The other layouts, with the reference above.
    full = lambda v: v
    s31 = lambda v: v * 255 // 31
    s63 = lambda v: v * 255 // 63
    s15 = lambda v: v * 255 // 15
    one = lambda v: 255 if v else 0
    for name, bits, masks, scale in (
        ("X8R8G8B8", 32, (0xFF0000, 0xFF00, 0xFF, 0), (full,) * 4),
        ("X8B8G8R8", 32, (0xFF, 0xFF00, 0xFF0000, 0), (full,) * 4),
        ("A1R5G5B5", 16, (0x7C00, 0x3E0, 0x1F, 0x8000), (s31, s31, s31, one)),
        ("X1R5G5B5", 16, (0x7C00, 0x3E0, 0x1F, 0), (s31, s31, s31, one)),
        ("A4R4G4B4", 16, (0xF00, 0xF0, 0xF, 0xF000), (s15,) * 4),
        ("X4R4G4B4", 16, (0xF00, 0xF0, 0xF, 0), (s15,) * 4),
        ("R5G6B5", 16, (0xF800, 0x7E0, 0x1F, 0), (s31, s63, s31, full)),
    ):
        for alpha_flag in (0, DDPF_ALPHAPIXELS):
            data = bytes(rng.getrandbits(8) for _ in range(w * h * bits // 8))
            dds = header(w, h, flags=DDPF_RGB | alpha_flag, bits=bits, masks=masks) + data
            ok(f"{name}_{'alpha' if alpha_flag else 'opaque'}", dds,
               masked_reference(data, w, h, bits, masks, alpha_flag, w * bits // 8, scale), w, h)
    # Rows further apart than their pixels when the header gives a pitch.
    stride = w * 4 + 12
    data = bytes(rng.getrandbits(8) for _ in range(stride * h))
    dds = header(w, h, flags=DDPF_RGB | DDPF_ALPHAPIXELS, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000),
                 pitch=stride, header_flags=0x1007 | DDSD_PITCH) + data
    ok("pitch", dds, b"".join(data[y * stride:y * stride + w * 4] for y in range(h)), w, h)

    # Refused files and accepted headers without pixels.
    good = header(4, 4, b"DXT1", DDPF_FOURCC) + bytes(8)
    other("short_header", good[:127], "fail")
    other("bad_magic", b"XDS " + good[4:], "fail")
    other("bad_header_size", good[:4] + struct.pack("<I", 120) + good[8:], "fail")
    other("dx10", header(4, 4, b"DX10", DDPF_FOURCC) + bytes(20 + 8), "fail")
    other("unknown_fourcc", header(4, 4, b"BC7X", DDPF_FOURCC) + bytes(16), "fail")
    other("no_format", header(4, 4) + bytes(64), "fail")
    other("truncated_blocks", header(8, 8, b"DXT5", DDPF_FOURCC) + bytes(16 * 4 - 1), "fail")
    other("truncated_rows", header(4, 4, flags=DDPF_RGB, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0)) + bytes(63), "fail")
    other("huge", header(0x10000, 0x10000, b"DXT1", DDPF_FOURCC) + bytes(8), "fail")
    # A pitch shorter than a row would read rows over each other (0: one row for all).
    argb = dict(flags=DDPF_RGB | DDPF_ALPHAPIXELS, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000))
    other("pitch_zero", header(512, 64, pitch=0, header_flags=0x1007 | DDSD_PITCH, **argb) + bytes(2048), "fail")
    other("pitch_short", header(4, 4, pitch=15, header_flags=0x1007 | DDSD_PITCH, **argb) + bytes(64), "fail")
    other("unknown_layout", header(4, 2, flags=DDPF_RGB, bits=8, masks=(0xE0, 0x1C, 0x3, 0)) + bytes(8), "empty", 4, 2)
    other("zero_size", header(0, 0, b"DXT1", DDPF_FOURCC), "empty", 0, 0)

    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        f.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
