#!/usr/bin/env python3
"""Checks an animated GIF of gif_frames.py's two frames with gifsicle and
Pillow, frame by frame, without holding more than one frame.

usage: check_gif_frames.py GIF SIDE ORDER DELAY

ORDER lists the frames of the sprite the GIF shows, joined by ',' (0 the
transparent frame, 1 the striped one); DELAY is each frame's delay in
hundredths of a second. Frames that follow the same frame of the sprite are
one image of the GIF, their delays added. Each image must cover the
SIDE x SIDE screen, and look, after the images before it, as its frame of
the sprite: every pixel transparent, or every row striped as gif_frames.py
draws it. Every problem found is printed on a line of its own; the exit
code is 0 when there is none, 1 otherwise.
"""
import os
import re
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gif_frames import BAND, STRIPES  # noqa: E402

gif, side, order, delay = sys.argv[1], int(sys.argv[2]), [int(n) for n in sys.argv[3].split(",")], int(sys.argv[4])
images = []  # (frame of the sprite, delay)
for frame in order:
    if images and images[-1][0] == frame:
        images[-1] = (frame, images[-1][1] + delay)
    else:
        images.append((frame, delay))
problems = []

info = subprocess.run(["gifsicle", "--info", gif], capture_output=True, text=True, check=True).stdout
found = re.search(r"(\d+) images?", info)
if not found or int(found.group(1)) != len(images):
    problems.append(f"gifsicle: {found.group(0) if found else 'no image count'}, expected {len(images)} images")
if f"logical screen {side}x{side}" not in info:
    problems.append(f"gifsicle: the screen is not {side}x{side}")
if ("loop forever" in info) != (len(images) > 1):
    problems.append("gifsicle: the file loops" if len(images) == 1 else "gifsicle: the file does not loop")
for n, block in enumerate(re.split(r"\n  \+ image #", info)[1:]):
    if not block.startswith(f"{n} {side}x{side}"):
        problems.append(f"gifsicle: image {n} does not cover the screen: {block.splitlines()[0]}")
    want_delay = images[n][1] if n < len(images) else None
    got = re.search(r"delay (\d+(?:\.\d+)?)s", block)
    if want_delay is not None and (not got or round(float(got.group(1)) * 100) != want_delay):
        problems.append(f"gifsicle: image {n} has {got.group(0) if got else 'no delay'}, expected {want_delay / 100}s")


def rgba(bgra):
    return (bgra[2], bgra[1], bgra[0], bgra[3])


with Image.open(gif) as picture:
    if picture.size != (side, side):
        problems.append(f"Pillow: the screen is {picture.size}")
    for n, (frame, _) in enumerate(images):
        try:
            picture.seek(n)
        except EOFError:
            problems.append(f"Pillow: image {n} is missing")
            break
        shown = picture.convert("RGBA")
        if frame == 0:
            if shown.getextrema()[3] != (0, 0):
                problems.append(f"Pillow: image {n} is not transparent throughout")
            continue
        for band in range(0, side, BAND):
            want = rgba(STRIPES[(band // BAND) % len(STRIPES)])
            for y in {band, min(band + BAND, side) - 1}:
                colours = shown.crop((0, y, side, y + 1)).getcolors(4)
                if colours != [(side, want)]:
                    problems.append(f"Pillow: image {n}, row {y}: {colours}, expected {want}")
        del shown

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
