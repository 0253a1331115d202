#!/usr/bin/env python3
"""Checks a GIF file against the frames it should show, with three independent
decoders: Pillow, ImageMagick (/usr/bin/convert) and gifsicle.

usage: check_gif.py GIF DIR

DIR holds expected.json, {"width", "height", "delays": [1/100 s per frame],
"loop": true|false}, and expected_<n>.rgba for every frame n: the screen's
RGBA pixels, alpha 0 where the frame is transparent (the colour of such a
pixel does not matter) and 255 elsewhere.

Every problem found is printed on a line of its own; the exit code is 0 when
there is none, 1 otherwise.
"""
import io
import json
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image

gif, where = sys.argv[1], sys.argv[2]
with open(os.path.join(where, "expected.json")) as f:
    want = json.load(f)
width, height, delays = want["width"], want["height"], want["delays"]
expected = []
for n in range(len(delays)):
    with open(os.path.join(where, f"expected_{n}.rgba"), "rb") as f:
        expected.append(f.read())
problems = []


def compare(tool, n, got):
    if len(got) != width * height * 4:
        problems.append(f"{tool}: frame {n} has {len(got)} bytes")
        return
    want_frame = expected[n]
    bad = 0
    first = None
    for i in range(0, len(got), 4):
        w, g = want_frame[i:i + 4], got[i:i + 4]
        same = (g[3] == 0) if w[3] == 0 else (g == w)
        if not same:
            bad += 1
            first = first if first is not None else (i // 4, tuple(w), tuple(g))
    if bad:
        problems.append(f"{tool}: frame {n}: {bad} pixels differ, first at {first}")


def split_frames(data):
    """Cuts a GIF into one GIF per image (header, global table, the image's
    control block and the image), reading the block structure itself."""
    if data[:6] != b"GIF89a":
        raise ValueError("not GIF89a")
    flags = data[10]
    pos = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    head, frames, control, loop = data[:pos], [], b"", None

    def skip_sub_blocks(at):
        while data[at]:
            at += data[at] + 1
        return at + 1

    while data[pos] != 0x3B:
        if data[pos] == 0x21:
            end = skip_sub_blocks(pos + 2)
            if data[pos + 1] == 0xF9:
                control = data[pos:end]
            elif data[pos + 1] == 0xFF and data[pos + 3:pos + 14] == b"NETSCAPE2.0":
                loop = data[pos + 16] | data[pos + 17] << 8
            pos = end
        elif data[pos] == 0x2C:
            flags = data[pos + 9]
            at = pos + 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
            end = skip_sub_blocks(at + 1)
            frames.append(head + control + data[pos:end] + b"\x3B")
            control, pos = b"", end
        else:
            raise ValueError(f"unknown block {data[pos]:#x} at {pos}")
    return frames, loop


# Pillow, every image on its own (Pillow's own compositing of later frames
# trips over a background index beyond a local colour table).
with open(gif, "rb") as f:
    frames, loop = split_frames(f.read())
if (loop is not None) != want["loop"] or (want["loop"] and loop != 0):
    problems.append(f"file: loop block {loop}")
if len(frames) != len(delays):
    problems.append(f"file: {len(frames)} images")
for n, one in enumerate(frames[:len(delays)]):
    with Image.open(io.BytesIO(one)) as im:
        if list(im.size) != [width, height]:
            problems.append(f"pillow: frame {n} size {im.size}")
        if im.info.get("duration") != delays[n] * 10:
            problems.append(f"pillow: frame {n} duration {im.info.get('duration')}")
        compare("pillow", n, im.convert("RGBA").tobytes())

# ImageMagick, each frame on its own (not coalesced).
with tempfile.TemporaryDirectory() as tmp:
    subprocess.run(["/usr/bin/convert", gif, "-depth", "8", os.path.join(tmp, "f_%d.rgba")], check=True)
    files = sorted((f for f in os.listdir(tmp)), key=lambda s: int(re.findall(r"\d+", s)[0]))
    if len(files) != len(delays):
        problems.append(f"magick: {len(files)} frames")
    for n, name in enumerate(files[:len(delays)]):
        with open(os.path.join(tmp, name), "rb") as f:
            compare("magick", n, f.read())
info = subprocess.run(["/usr/bin/identify", "-format", "%T\n", gif], check=True, capture_output=True,
                      text=True).stdout.split()
if [int(t) for t in info] != delays:
    problems.append(f"magick: delays {info}")

# gifsicle: structure, delays and the loop block.
text = subprocess.run(["gifsicle", "--info", gif], check=True, capture_output=True, text=True).stdout
if len(re.findall(r"^\s*\+ image #\d+", text, re.M)) != len(delays):
    problems.append("gifsicle: frame count")
if ("loop forever" in text) != want["loop"]:
    problems.append("gifsicle: loop block")
got_delays = [round(float(d) * 100) for d in re.findall(r"delay ([0-9.]+)s", text)]
if got_delays != [d for d in delays if d] and got_delays != delays:
    problems.append(f"gifsicle: delays {got_delays}")
# Writing makes gifsicle decode every image; it warns about merging colour
# tables, which is no fault.
run = subprocess.run(["gifsicle", "-o", "/dev/null", gif], capture_output=True, text=True)
if run.returncode or "error" in run.stderr:
    problems.append(f"gifsicle: {run.stderr.strip()}")

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
