#!/usr/bin/env python3
"""Builds packed files (magic 0x0001B111) for tests, from the format description.

usage: build_packed.py OUT JSON

JSON: {"content": PATH | "hex": HEX, "chunk": 65536, "methods": [1, 0],
       "limit": C, "count": N, "flip": [CHUNK, OFFSET], "cut": BYTES,
       "magic": M, "bz_extra": HEX, "bz_damage": OFFSET}
The content is cut into chunks of "chunk" bytes; chunk i is stored
(method 0) or bzip2-compressed (any other method) by methods[i % len].
"limit" replaces C, the largest unpacked chunk size (default: "chunk");
"count" replaces N in the header (the chunks written stay as they are);
"flip" xors one byte of a chunk's stored bytes after hashing; "cut" drops
bytes from the end of the file; "bz_extra" is appended to every bzip2
chunk's stored bytes before hashing; "bz_damage" xors the byte at that
offset of every bzip2 chunk before hashing.

Layout, integers u32 little-endian:
  0    magic 0x0001B111
  4    260 bytes: name of the content, NUL-terminated
  264  two words, not interpreted
  272  32 bytes, not interpreted
  304  C, 308 N, 312 N words (a table, not interpreted)
  then N chunks: method, stored size S, two words, SHA-256 of the S stored
  bytes, the S bytes.
"""
import bz2
import hashlib
import json
import struct
import sys


def build(recipe):
    if "content" in recipe:
        with open(recipe["content"], "rb") as f:
            content = f.read()
    else:
        content = bytes.fromhex(recipe.get("hex", ""))
    size = recipe.get("chunk", 65536)
    methods = recipe.get("methods", [1])
    pieces = [content[i:i + size] for i in range(0, len(content), size)]
    chunks = []
    for i, piece in enumerate(pieces):
        method = methods[i % len(methods)]
        stored = bytearray(piece if method == 0 else bz2.compress(piece) + bytes.fromhex(recipe.get("bz_extra", "")))
        if method and recipe.get("bz_damage") is not None:
            stored[recipe["bz_damage"]] ^= 0xFF
        digest = hashlib.sha256(stored).digest()
        if recipe.get("flip") and recipe["flip"][0] == i:
            stored[recipe["flip"][1]] ^= 0x40
        chunks.append(struct.pack("<IIII", method, len(stored), 0x11, 0x22) + digest + bytes(stored))
    name = b"content.vro".ljust(260, b"\0")
    head = struct.pack("<I", recipe.get("magic", 0x1B111)) + name + struct.pack("<II", 1, 2) + b"\x33" * 32
    head += struct.pack("<II", recipe.get("limit", size), recipe.get("count", len(chunks)))
    head += b"".join(struct.pack("<I", len(c)) for c in chunks)
    data = head + b"".join(chunks)
    if recipe.get("cut"):
        data = data[:-recipe["cut"]]
    return data


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(build(json.loads(sys.argv[2])))
