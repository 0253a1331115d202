#!/usr/bin/env python3
"""Writes the files that the interface's end-to-end tests open, with the
archive and sprite builder of tests/fixtures (written from the format
description, independent of the program).

usage: ui_fixtures.py OUTDIR

OUTDIR/game.vro            the archive the tests browse and edit:
  sprite/character/hero.img   version 6, 8 frames of 40 x 48 palette pixels,
                              3 palettes (red, blue, green), key points
                              (10, 4 + bob), frame size 60 x 60
  sprite/effect/spark.img     version 2, 12 frames of 32 x 32 A8R8G8B8
  sprite/ui/button.img        version 4, one palette, 2 frames and a link
  界面/按钮.img                version 2, 1 frame (a name in the code page)
  <img src=x onerror="window.__injected=1">.img
                              a name that is markup, version 2, 1 frame
  sound/beep.wav              a short sound
  script/readme.txt           text
  data/table.bin              bytes
OUTDIR/spark.img           the spark sprite as a lone sprite file
OUTDIR/palettes.img        a version 6 sprite file of one frame and four
                           palettes of 256 colours (a long palette editor)
OUTDIR/undrawable.img      a version 2 sprite file of one 2 x 2 frame whose
                           data holds one byte of the sixteen it needs
OUTDIR/pictures/N.png      PNG pictures 24 x 20 for frames 0 and 1 (Pillow)
OUTDIR/replacement.txt     a file to replace an entry with
OUTDIR/list/files.lst      a file list of a.txt (as listed), b.txt (other
                           size), c.txt (missing) and sub/d.txt (as listed),
                           beside a.txt, b.txt and sub/d.txt
OUTDIR/list/digests.lst    a file list of e.txt, whose bytes beside it are
                           as many as listed but other ones (a digest that
                           differs)
OUTDIR/packed.spk          game.vro packed (magic 0x1B111), in chunks of
                           bzip2 and stored bytes
OUTDIR/manifest.json       the names, sizes and frame facts above, for the tests
OUTDIR/broken/             files that are not archives, or not whole ones:
  empty.vro                   no bytes at all
  random.vro                  4096 bytes of noise (no known magic)
  cut-index.vro               an archive of 40 entries cut inside its index
  truncated.vro               an archive of 40 entries of 1000 bytes cut after
                              entry 23's bytes: the data of entries 24 to 39
                              lies past the end of the file
  folder.vro/                 a folder, which no file can be read from
  frames.vro                  sprite/damaged.img, version 2: frame 0 a
                              12 x 12 tile, frame 1 whose zlib data is noise
  palettes/                   files that are no palette files: short.pal
                              (the palette count alone), none.pal (a count
                              of 0), many.pal (300 palettes), wide.pal
                              (palette 2 of 257 colours), cut.pal (3
                              palettes, the file ends inside palette 2),
                              folder.pal/ (a folder)

usage: ui_fixtures.py --bench OUTDIR
OUTDIR/small4999.vro       4999 entries of 4 to 6 KiB (24 MB), in 40 folders
"""
import hashlib
import json
import math
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "fixtures"))
sys.path.insert(0, os.path.join(ROOT, "tests", "packed"))
import vro_fixtures as vf  # noqa: E402
import build_packed  # noqa: E402

HTML_NAME = '<img src=x onerror="window.__injected=1">.img'


def hero_frames():
    """Eight frames of a small walking figure; palette indices 0 to 6."""
    width, height = 40, 48
    frames = []
    for f in range(8):
        bob = int(round(2 * math.sin(f * math.pi / 4)))
        swing = int(round(5 * math.sin(f * math.pi / 4)))
        px = bytearray(width * height)

        def put(x, y, value):
            if 0 <= x < width and 0 <= y < height:
                px[y * width + x] = value

        cx, head_y = 20, 11 + bob
        for y in range(height):
            for x in range(width):
                d = math.hypot(x - cx, y - head_y)
                if d <= 8:
                    put(x, y, 1 if d > 7 else 4)
                if 18 + bob <= y <= 34 + bob and 12 <= x <= 28:
                    edge = x in (12, 28) or y in (18 + bob, 34 + bob)
                    put(x, y, 1 if edge else (3 if x > 23 else 2))
        for side, offset in ((-1, swing), (1, -swing)):
            for t in range(14):
                put(cx + side * 6 + (offset * t) // 14, 35 + bob + t, 1 if t == 13 else 3)
                put(cx + side * 6 + 1 + (offset * t) // 14, 35 + bob + t, 1 if t == 13 else 2)
            for t in range(10):
                put(cx + side * 10 - (offset * t) // 20, 20 + bob + t, 2)
        for ex in (17, 23):
            put(ex, head_y - 1, 5)
            put(ex, head_y, 1)
        put(cx - 3, head_y - 5, 6)
        put(cx - 2, head_y - 6, 6)
        frames.append(vf.Frame(14, 6, width, height, bytes(px), x=10, y=4 + bob, fw=60, fh=60))
    return frames


def hero_palettes():
    def palette(main, shade):
        return [(0, 0, 0, 0), (28, 24, 36, 255), main + (255,), shade + (255,), (250, 214, 170, 255),
                (255, 255, 255, 255), (255, 250, 200, 255)]
    return [palette((222, 70, 64), (160, 40, 44)), palette((64, 118, 230), (40, 72, 170)),
            palette((70, 180, 100), (40, 120, 64))]


def spark_frames():
    """Twelve frames of a turning star whose colour moves round the wheel."""
    size = 32
    frames = []
    for f in range(12):
        angle = f * math.pi / 12
        hue = f / 12.0
        r, g, b = (int(255 * (0.5 + 0.5 * math.cos(2 * math.pi * (hue + k / 3.0)))) for k in range(3))
        out = bytearray()
        for y in range(size):
            for x in range(size):
                dx, dy = x - 15.5, y - 15.5
                d = math.hypot(dx, dy)
                a = math.atan2(dy, dx) - angle
                star = 6 + 9 * abs(math.cos(2.5 * a)) ** 3
                if d <= star:
                    light = max(0.0, 1 - d / (star + 1))
                    out += bytes((min(255, int(b + 120 * light)), min(255, int(g + 120 * light)),
                                  min(255, int(r + 120 * light)), 255))
                else:
                    out += bytes(4)
        frames.append(vf.Frame(16, 6, size, size, bytes(out), x=-16 + f, y=-16, fw=32, fh=32))
    return frames


def tile(colour, width=12, height=12):
    b, g, r = colour
    return vf.Frame(16, 5, width, height, bytes((b, g, r, 255)) * (width * height))


def wav():
    samples = b"".join(struct.pack("<h", int(9000 * math.sin(i * 2 * math.pi * 440 / 8000))) for i in range(4000))
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


def gradient_palette(n):
    """256 colours, each palette n its own run round the colour wheel."""
    colours = []
    for i in range(256):
        angle = 2 * math.pi * (i / 256.0 + n / 4.0)
        colours.append(tuple(int(127.5 + 127.5 * math.cos(angle + k * 2 * math.pi / 3)) for k in range(3)) + (255,))
    return colours


def write_pictures(folder):
    from PIL import Image
    os.makedirs(folder, exist_ok=True)
    for n, colour in enumerate(((250, 180, 40, 255), (40, 200, 240, 255))):
        image = Image.new("RGBA", (24, 20), (0, 0, 0, 0))
        for y in range(2, 18):
            for x in range(3, 21):
                image.putpixel((x, y), colour)
        image.save(os.path.join(folder, "%d.png" % n))


def write_list(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "a.txt"), "w") as f:
        f.write("alpha")
    with open(os.path.join(folder, "b.txt"), "w") as f:
        f.write("bravo, longer than listed")
    os.makedirs(os.path.join(folder, "sub"), exist_ok=True)
    with open(os.path.join(folder, "sub", "d.txt"), "w") as f:
        f.write("delta")
    sub = {"name": "sub", "folders": [], "files": [{"name": "d.txt", "size": 5, "flag": 0, "content": "delta"}]}
    recipe = {"root": {"name": "", "folders": [sub], "files": [
        {"name": "a.txt", "size": 5, "flag": 0, "content": "alpha"},
        {"name": "b.txt", "size": 5, "flag": 0, "content": "bravo"},
        {"name": "c.txt", "size": 7, "flag": 0, "content": "charlie"},
    ]}}
    builder = os.path.join(ROOT, "tests", "listfile", "build_listfile.py")
    subprocess.run([sys.executable, builder, os.path.join(folder, "files.lst"), json.dumps(recipe)], check=True)
    with open(os.path.join(folder, "e.txt"), "w") as f:
        f.write("ECHO!")
    recipe = {"root": {"name": "", "folders": [], "files": [{"name": "e.txt", "size": 5, "flag": 0, "content": "echo!"}]}}
    subprocess.run([sys.executable, builder, os.path.join(folder, "digests.lst"), json.dumps(recipe)], check=True)


def write_broken(folder):
    os.makedirs(folder, exist_ok=True)
    items = [vf.Item("data/part%02d.bin" % i, vf.pattern(1000, i)) for i in range(40)]
    whole, _ = vf.build_archive(items, digest=True)
    index_end = 20 + vf.RECORD * len(items) + 32
    files = {
        "empty.vro": b"",
        "random.vro": vf.pattern(4096, 99),
        "cut-index.vro": whole[:20 + vf.RECORD * 10 + 100],
        "truncated.vro": whole[:index_end + 24 * 1000],
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(folder, "folder.vro"), exist_ok=True)
    noise = vf.Frame(16, 6, 12, 12, bytes(12 * 12 * 4))
    noise.data = vf.pattern(len(noise.data), 5)
    damaged, _ = vf.Sprite(2, "A", [tile((60, 180, 90)), noise]).build()
    archive, _ = vf.build_archive([vf.Item("sprite/damaged.img", damaged)], digest=True)
    with open(os.path.join(folder, "frames.vro"), "wb") as f:
        f.write(archive)
    write_bad_palettes(os.path.join(folder, "palettes"))


def write_bad_palettes(folder):
    """Palette files: u32 palette count, then each palette's u32 colour
    count and its colours, 4 bytes each."""
    os.makedirs(os.path.join(folder, "folder.pal"), exist_ok=True)
    files = {
        "short.pal": vf.u32(1),
        "none.pal": vf.u32(0, 1, 0xFF0000FF),
        "many.pal": vf.u32(300, 1, 0xFF0000FF),
        "wide.pal": vf.u32(2, 1, 0xFF0000FF, 257) + vf.u32(0xFF00FF00) * 4,
        "cut.pal": vf.u32(3, 2, 0xFF0000FF, 0xFF00FF00, 5, 0xFFFFFFFF),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def write_bench(out):
    """Written as it goes: building it whole in memory would copy the data
    once per entry."""
    os.makedirs(out, exist_ok=True)
    count = 4999
    data = [vf.pattern(4096 + (i * 97) % 2048, i) for i in range(count)]
    with open(os.path.join(out, "small4999.vro"), "wb") as f:
        f.write(vf.VRO_MAGIC + vf.u32(count))
        offset = 20 + vf.RECORD * count
        for i, body in enumerate(data):
            f.write(vf.u32(offset, len(body)) + vf.name_field("data/folder%02d/entry_%04d.bin" % (i % 40, i), False))
            offset += len(body)
        for body in data:
            f.write(body)


def main(out):
    os.makedirs(out, exist_ok=True)
    hero, _ = vf.Sprite(6, "A", hero_frames(), palettes=hero_palettes()).build()
    spark, _ = vf.Sprite(2, "A", spark_frames()).build()
    button, _ = vf.Sprite(4, "A", [vf.Frame(14, 6, 4, 4, bytes([1, 2, 2, 1] * 4)), tile((90, 90, 200)), vf.Link(0)],
                          palettes=[[(0, 0, 0, 0), (255, 255, 255, 255), (120, 160, 250, 255)]]).build()
    cjk, _ = vf.Sprite(2, "A", [tile((40, 160, 240))]).build()
    html, _ = vf.Sprite(2, "A", [tile((200, 60, 200))]).build()
    entries = [
        ("sprite/character/hero.img", hero),
        ("sprite/effect/spark.img", spark),
        ("sprite/ui/button.img", button),
        ("界面/按钮.img", cjk),
        (HTML_NAME, html),
        ("sound/beep.wav", wav()),
        ("script/readme.txt", "A text entry.\n这是一个文本条目。\n".encode("utf-8")),
        ("data/table.bin", bytes(range(256)) * 2),
    ]
    archive, _ = vf.build_archive([vf.Item(name, data) for name, data in entries], digest=True)
    with open(os.path.join(out, "game.vro"), "wb") as f:
        f.write(archive)
    with open(os.path.join(out, "spark.img"), "wb") as f:
        f.write(spark)
    with open(os.path.join(out, "packed.spk"), "wb") as f:
        f.write(build_packed.build({"content": os.path.join(out, "game.vro"), "chunk": 4096, "methods": [1, 0]}))
    palettes, _ = vf.Sprite(6, "A", [vf.Frame(14, 6, 16, 16, bytes(range(256)))],
                            palettes=[gradient_palette(n) for n in range(4)]).build()
    with open(os.path.join(out, "palettes.img"), "wb") as f:
        f.write(palettes)
    undrawable, _ = vf.Sprite(2, "A", [vf.Frame(16, 6, 2, 2, b"\x01")]).build()
    with open(os.path.join(out, "undrawable.img"), "wb") as f:
        f.write(undrawable)
    with open(os.path.join(out, "replacement.txt"), "wb") as f:
        f.write(b"replaced by the interface test\n")
    write_pictures(os.path.join(out, "pictures"))
    write_list(os.path.join(out, "list"))
    write_broken(os.path.join(out, "broken"))
    manifest = {
        "entries": [{"name": name, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()} for name, data in entries],
        "htmlName": HTML_NAME,
        "hero": {"frames": 8, "width": 40, "height": 48, "palettes": 3},
        "spark": {"frames": 12, "width": 32, "height": 32},
    }
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--bench":
        write_bench(sys.argv[2])
    else:
        main(sys.argv[1])
