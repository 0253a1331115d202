#!/usr/bin/env python3
"""Checks what the interface wrote to disk, with Pillow and the checkers of
tests/.

usage: check_outputs.py entries FOLDER MANIFEST [SKIPPED...]
                                                  every entry of the fixture
                                                  manifest under FOLDER, byte
                                                  for byte (SHA-256), but the
                                                  SKIPPED ones
       check_outputs.py png WIDTH HEIGHT FILE...  pngcheck and Pillow
                                                  (tests/pictures/check_png.py)
       check_outputs.py gif FILE FRAMES WIDTH HEIGHT DELAY_MS
                                                  an animated GIF, with Pillow
       check_outputs.py complete FOLDER SIZE      every file below FOLDER has
                                                  SIZE bytes; prints their count
       check_outputs.py plain FILE                a picture (a screenshot of a
                                                  part of the page) of one
                                                  colour: nothing is drawn there

Prints each problem on a line of its own and exits 1 when there is any.
"""
import hashlib
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
problems = []


def entries(folder, manifest, skipped):
    with open(manifest) as f:
        wanted = json.load(f)["entries"]
    for entry in wanted:
        if entry["name"] in skipped:
            continue
        path = os.path.join(folder, *entry["name"].split("/"))
        if not os.path.isfile(path):
            problems.append("missing: %s" % path)
            continue
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        if digest != entry["sha256"]:
            problems.append("other bytes: %s" % path)


def pngs(width, height, files):
    checker = os.path.join(HERE, "..", "..", "tests", "pictures", "check_png.py")
    result = subprocess.run([sys.executable, checker] + files, capture_output=True, text=True)
    if result.returncode != 0:
        problems.append(result.stderr.strip())
        return
    for line in result.stdout.splitlines():
        path, mode, w, h = line.rsplit(" ", 3)
        if (int(w), int(h)) != (width, height):
            problems.append("%s is %sx%s, not %dx%d" % (path, w, h, width, height))
        os.remove(path + ".bgra")


def gif(path, frames, width, height, delay):
    from PIL import Image
    with Image.open(path) as image:
        if image.format != "GIF":
            problems.append("%s is %s" % (path, image.format))
        if image.n_frames != frames:
            problems.append("%s has %d frames, not %d" % (path, image.n_frames, frames))
        if image.size != (width, height):
            problems.append("%s is %dx%d, not %dx%d" % ((path,) + image.size + (width, height)))
        for n in range(image.n_frames):
            image.seek(n)
            if image.info.get("duration") != delay:
                problems.append("frame %d of %s lasts %s ms" % (n, path, image.info.get("duration")))
                break


def complete(folder, size):
    count = 0
    for base, _, names in os.walk(folder):
        for name in names:
            count += 1
            path = os.path.join(base, name)
            if os.path.getsize(path) != size:
                problems.append("%s has %d bytes, not %d" % (path, os.path.getsize(path), size))
    print(count)


def plain(path):
    from PIL import Image
    with Image.open(path) as image:
        colours = image.convert("RGB").getcolors(maxcolors=1 << 16)
    if len(colours) != 1:
        problems.append("%s holds %d colours, not one" % (path, len(colours)))


def main(argv):
    kind = argv[0]
    if kind == "entries":
        entries(argv[1], argv[2], argv[3:])
    elif kind == "png":
        pngs(int(argv[1]), int(argv[2]), argv[3:])
    elif kind == "gif":
        gif(argv[1], int(argv[2]), int(argv[3]), int(argv[4]), int(argv[5]))
    elif kind == "complete":
        complete(argv[1], int(argv[2]))
    elif kind == "plain":
        plain(argv[1])
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
