#!/usr/bin/env python3
"""Builds archives ("vro") for the editing tests and checks the archives the
editors write, from the file format description alone.

    vro_checker.py build OUT RECIPE        writes an archive
    vro_checker.py check ARCHIVE EXPECTED  checks one; exit code 0 when it holds

RECIPE and EXPECTED are JSON text. The recipe (vro_fixtures.Item fields):
    {"digest": true, "pad": 0,
     "items": [{"name": "a.img", "hex": "0011", "text": "...", "encoded": true,
                "password": 5, "share": 0, "offset": 100, "size": 3}, ...]}

EXPECTED: the archive as it must be, records in index order:
    {"digest": true,                        # a digest slot and a right digest
     "layout": true,                        # false: blocks are not looked at (archives edited in place)
     "lone": false,                         # a lone sprite file: the bytes of its one record
     "records": [{"name": "a.img",          # decoded name (legacy code page)
                  "field": "HEX",           # optional: the 256-byte name field exactly
                  "password": 0,            # optional: the password tag
                  "hex": "0011" | "text": "..." | "from": [PATH, OFFSET, SIZE],
                  "shares": 0}, ...]}       # optional: shares its block with that earlier record

The checker asserts: the header and count; the data area right behind the
index (and the digest slot); blocks that follow each other without gaps in
the order of the records that first use them, up to the end of the file,
each as long as the largest record that uses it; records of size 0 at the
end of the data; exactly the expected sharing (these with "layout"); each
record's bytes; the names; and the SHA-256 index digest.
"""
import hashlib
import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import vro_fixtures  # noqa: E402

RECORD = 264


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def expected_bytes(record):
    if "hex" in record:
        return bytes.fromhex(record["hex"])
    if "text" in record:
        return record["text"].encode("utf-8")
    path, offset, size = record["from"]
    with open(path, "rb") as f:
        f.seek(offset)
        data = f.read(size)
    expect(len(data) == size, "%s holds fewer than %d bytes at %d" % (path, size, offset))
    return data


def decode_name(field):
    encoded = field[254:256] in (b"F\x00", b"//")
    raw = bytes(a ^ b for a, b in zip(field, vro_fixtures.NAME_KEY)) if encoded else field
    return raw.split(b"\x00", 1)[0].decode("cp936", "surrogateescape")


def check(data, expected):
    records = expected["records"]
    if expected.get("lone"):
        expect(len(records) == 1, "a lone sprite file has one record")
        expect(data == expected_bytes(records[0]), "the lone sprite file does not hold the expected bytes")
        return
    expect(data[:16] == vro_fixtures.VRO_MAGIC, "no archive magic")
    n = struct.unpack_from("<I", data, 16)[0]
    expect(n == len(records), "%d records instead of %d" % (n, len(records)))
    index_end = 20 + RECORD * n
    digest = expected["digest"] and n > 0
    data_start = index_end + (32 if digest else 0)
    expect(len(data) >= data_start, "the file ends inside the index")
    if digest:
        want = hashlib.sha256(data[:index_end // 17 * 17]).digest()
        expect(data[index_end:index_end + 32] == want, "the index digest is wrong")

    placed = []
    for i, record in enumerate(records):
        at = 20 + RECORD * i
        offset, size = struct.unpack_from("<II", data, at)
        field = data[at + 8:at + RECORD]
        where = "record %d (%s)" % (i, record["name"])
        expect(decode_name(field) == record["name"], "%s is called %r" % (where, decode_name(field)))
        if "field" in record:
            expect(field.hex() == record["field"].lower(), "%s has another name field" % where)
        tag = struct.unpack_from("<I", field, 250)[0] if field[254:256] == b"//" else 0
        expect(tag == record.get("password", 0), "%s carries the password tag %d" % (where, tag))
        content = expected_bytes(record)
        expect(size == len(content), "%s is %d bytes long instead of %d" % (where, size, len(content)))
        expect(data[offset:offset + size] == content, "%s does not hold the expected bytes" % where)
        placed.append((offset, size))

    if not expected.get("layout", True):
        return
    # Blocks: one per distinct offset of the records with bytes, in the order
    # of first use, each as long as its largest record.
    block_size = {}
    order = []
    for offset, size in placed:
        if size == 0:
            continue
        if offset not in block_size:
            order.append(offset)
        block_size[offset] = max(block_size.get(offset, 0), size)
    position = data_start
    for offset in order:
        expect(offset == position, "a block starts at %d instead of %d" % (offset, position))
        position += block_size[offset]
    expect(position == len(data), "the data ends at %d, the file at %d" % (position, len(data)))
    for i, (offset, size) in enumerate(placed):
        if size == 0:
            expect(offset == len(data), "record %d of size 0 points at %d, not at the end" % (i, offset))

    for i, record in enumerate(records):
        if placed[i][1] == 0:
            continue
        sharers = [k for k in range(i) if placed[k][1] and placed[k][0] == placed[i][0]]
        if "shares" in record:
            expect(record["shares"] in sharers, "record %d does not share with record %d" % (i, record["shares"]))
        else:
            expect(not sharers, "record %d shares its block with record %d" % (i, sharers[0] if sharers else -1))


def build(out, recipe):
    items = []
    for item in recipe["items"]:
        data = bytes.fromhex(item["hex"]) if "hex" in item else item.get("text", "").encode("utf-8")
        items.append(vro_fixtures.Item(item["name"], data, encoded=item.get("encoded", True),
                                       password=item.get("password"), share=item.get("share"),
                                       offset=item.get("offset"), size=item.get("size")))
    data, _ = vro_fixtures.build_archive(items, digest=recipe.get("digest", True), pad=recipe.get("pad", 0))
    with open(out, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) != 3 or argv[0] not in ("build", "check"):
        sys.stderr.write(__doc__)
        return 2
    text = json.loads(argv[2])
    if argv[0] == "build":
        build(argv[1], text)
        return 0
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        check(data, text)
    except Failure as failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
