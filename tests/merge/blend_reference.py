#!/usr/bin/env python3
"""Lays pictures over each other as merged sprite frames are, with numpy in
single precision, from the description of the blend alone:

    blend_reference.py IN OUT

IN holds pairs of pictures (top, then bottom), each as little-endian words
width, height, x, y (x, y signed) followed by width x height pixels of the
bytes B, G, R, A. OUT receives one picture in the same form for each pair.

Each picture is cut to the box of its pixels whose alpha is not 0 (one
transparent pixel where there is none), the result spans both boxes, and
every pixel is blended from the top and bottom pixels there (zero where a
picture has none):
    ta = tA / 255, ba = bA / 255, k = (255 - tA) / 255   (float32)
    c' = trunc(trunc(tc * ta) + k * trunc(bc * ba))
    A' = trunc(k * bA + tA)
    where A' != 0: c = trunc(c' / (A' / 255))
    each result kept as its low 8 bits.
"""
import struct
import sys

import numpy as np

F = np.float32


def read_picture(data, pos):
    w, h, x, y = struct.unpack_from("<IIii", data, pos)
    pos += 16
    pixels = np.frombuffer(data, dtype=np.uint8, count=w * h * 4, offset=pos).reshape(h, w, 4)
    return (pixels, x, y), pos + w * h * 4


def crop(picture):
    pixels, x, y = picture
    rows = np.nonzero(pixels[:, :, 3].any(axis=1))[0]
    cols = np.nonzero(pixels[:, :, 3].any(axis=0))[0]
    if len(rows) == 0:
        return np.zeros((1, 1, 4), dtype=np.uint8), x, y
    top, bottom, left, right = rows[0], rows[-1] + 1, cols[0], cols[-1] + 1
    return pixels[top:bottom, left:right], x + int(left), y + int(top)


def compose(top, bottom):
    (t, tx, ty), (b, bx, by) = crop(top), crop(bottom)
    x, y = min(tx, bx), min(ty, by)
    w = max(tx + t.shape[1], bx + b.shape[1]) - x
    h = max(ty + t.shape[0], by + b.shape[0]) - y
    first = np.zeros((h, w, 4), dtype=np.uint8)
    second = np.zeros((h, w, 4), dtype=np.uint8)
    first[ty - y:ty - y + t.shape[0], tx - x:tx - x + t.shape[1]] = t
    second[by - y:by - y + b.shape[0], bx - x:bx - x + b.shape[1]] = b
    ta_raw = first[:, :, 3].astype(F)
    ba_raw = second[:, :, 3].astype(F)
    ta = ta_raw / F(255)
    ba = ba_raw / F(255)
    k = (F(255) - ta_raw) / F(255)
    out = np.empty((h, w, 4), dtype=np.uint8)
    alpha = (k * ba_raw + ta_raw).astype(np.int64)
    s = alpha.astype(F) / F(255)
    visible = alpha != 0
    for c in range(3):
        p = (first[:, :, c].astype(F) * ta).astype(np.int64)
        q = (second[:, :, c].astype(F) * ba).astype(np.int64)
        blended = (p.astype(F) + k * q.astype(F)).astype(np.int64)
        divided = np.where(visible, (blended.astype(F) / np.where(visible, s, F(1))).astype(np.int64), blended)
        out[:, :, c] = (divided & 0xFF).astype(np.uint8)
    out[:, :, 3] = (alpha & 0xFF).astype(np.uint8)
    return out, x, y


def main(source, target):
    with open(source, "rb") as f:
        data = f.read()
    pos = 0
    result = bytearray()
    while pos < len(data):
        top, pos = read_picture(data, pos)
        bottom, pos = read_picture(data, pos)
        pixels, x, y = compose(top, bottom)
        result += struct.pack("<IIii", pixels.shape[1], pixels.shape[0], x, y) + pixels.tobytes()
    with open(target, "wb") as f:
        f.write(result)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
