#!/usr/bin/env python3
"""Builds binary list files ("LST" form) for tests, from the format description.

usage: build_listfile.py OUT JSON

JSON describes the root folder and how to damage the result:
  {"root": {"name": "", "files": [FILE...], "folders": [FOLDER...]},
   "magic": 0x0054534C, "cut": 0, "flip": null, "codepage": "gbk"}
FOLDER is {"name", "files", "folders"}; FILE is {"name", "size", "flag",
"content"} (the SHA-256 is taken of the text "content") or {"name", "size",
"flag", "sha256": hex}. A name may also be {"raw": hex} for bytes as they are
and may carry "length" to store a name length other than its byte count.
"file_count" and "folder_count" in a folder replace the stored counts. "cut"
drops that many bytes from the end before hashing (the hash stays valid),
"flip" xors one byte at that offset after hashing.

Layout, integers u32 little-endian:
  32 bytes  SHA-256 of every byte after these 32
  4         magic "LST\\0"
  4, 4      not interpreted
  root folder record
  4         not interpreted
Folder: name length n, n name bytes, file count, files, folder count, folders.
File: name length n, n name bytes, size, flag, one word, 32-byte SHA-256.
"""
import hashlib
import json
import struct
import sys


def name_bytes(name, codepage):
    if isinstance(name, dict):
        return bytes.fromhex(name["raw"]), name.get("length")
    return name.encode(codepage), None


def put_name(out, name, codepage):
    data, length = name_bytes(name, codepage)
    out += struct.pack("<I", len(data) if length is None else length) + data


def put_folder(out, folder, codepage):
    put_name(out, folder.get("name", ""), codepage)
    files = folder.get("files", [])
    out += struct.pack("<I", folder.get("file_count", len(files)))
    for f in files:
        put_name(out, f["name"], codepage)
        digest = (bytes.fromhex(f["sha256"]) if "sha256" in f
                  else hashlib.sha256(f.get("content", "").encode()).digest())
        out += struct.pack("<III", f.get("size", 0), f.get("flag", 0), 0x5A5A5A5A) + digest
    folders = folder.get("folders", [])
    out += struct.pack("<I", folder.get("folder_count", len(folders)))
    for sub in folders:
        put_folder(out, sub, codepage)


def build(recipe):
    codepage = recipe.get("codepage", "gbk")
    body = bytearray(struct.pack("<III", recipe.get("magic", 0x0054534C), 7, 9))
    put_folder(body, recipe["root"], codepage)
    body += struct.pack("<I", 0xC0FFEE)
    if recipe.get("cut"):
        body = body[:-recipe["cut"]]
    data = bytearray(hashlib.sha256(body).digest()) + body
    if recipe.get("flip") is not None:
        data[recipe["flip"]] ^= 0x01
    return bytes(data)


if __name__ == "__main__":
    out, description = sys.argv[1], json.loads(sys.argv[2])
    with open(out, "wb") as f:
        f.write(build(description))
