#!/usr/bin/env python3
"""Builds archives ("vro") for the editing tests and checks the archives the
editors write, from the file format description alone.

    vro_checker.py build OUT RECIPE        writes an archive (or, for the recipe
                                           {"lone": SPRITE}, a lone sprite file)
    vro_checker.py check ARCHIVE EXPECTED  checks one; exit code 0 when it holds
    vro_checker.py sprite ARCHIVE RECORD EXPECTED
                                           checks the sprite container of one
                                           record (RECORD "lone": the whole file)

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

An item's bytes may also be a sprite container: "sprite": SPRITE, where
SPRITE (also the EXPECTED of the sprite command) is
    {"version": 2, "form": "A",
     "palettes": [[0xAARRGGBB, ...], ...],
     "textures": [{"format": 18, "width": 4, "height": 4, "hex": "..."}],
     "nodes": [{"link": 0},
               {"format": 16, "type": 6, "width": 2, "height": 1, "x": 0, "y": 0,
                "fw": 2, "fh": 1, "pixels": "HEX", "tex": [7 words]}, ...]}
"pixels" are the bytes a reader delivers (inflated for types 6 and 7);
an expected node may give "bgra" instead: 32-bit B, G, R, A pixels that the
frame holds in its own format (A8R8G8B8, A4R4G4B4 or A1R5G5B5).
Expected nodes compare only the keys they give; "palettes" and "textures"
only when given. The sprite command first checks the container's layout:
records of 8 (links), 64 (version 5 without data) or 36 bytes, version 1's
data after each record, the node table's size in the header of versions 2-6,
the textures' and then the frames' data in order up to the container's end,
and version 5's total size.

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
import zlib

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


BYTES_PER_PIXEL = {14: 2, 15: 2, 16: 4}


def sprite_from_json(d):
    def rgba(argb):
        return (argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24

    nodes = []
    for n in d["nodes"]:
        if "link" in n:
            nodes.append(vro_fixtures.Link(n["link"]))
            continue
        tex = tuple(n["tex"]) if "tex" in n else None
        nodes.append(vro_fixtures.Frame(n["format"], n.get("type", 5), n["width"], n["height"],
                                        bytes.fromhex(n.get("pixels", "")), x=n.get("x", 0), y=n.get("y", 0),
                                        fw=n.get("fw"), fh=n.get("fh"), tex=tex))
    palettes = [[rgba(c) for c in palette] for palette in d.get("palettes", [])]
    textures = [vro_fixtures.Texture(t["format"], t["width"], t["height"], bytes.fromhex(t["hex"]))
                for t in d.get("textures", [])]
    return vro_fixtures.Sprite(d["version"], d.get("form", "A"), nodes, palettes, textures)


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def u32(self, what):
        expect(self.pos + 4 <= len(self.data), "the container ends inside %s" % what)
        value = struct.unpack_from("<I", self.data, self.pos)[0]
        self.pos += 4
        return value

    def take(self, size, what):
        expect(self.pos + size <= len(self.data), "the container ends inside %s" % what)
        self.pos += size
        return self.data[self.pos - size:self.pos]


def parse_sprite(c):
    """The container as a reader of the format description finds it, its
    layout checked on the way."""
    r = Reader(c)
    r.take(32, "the header")
    if c[:18] == vro_fixtures.IMG_MAGIC_B:
        index_size = None
    else:
        expect(c[:16] == vro_fixtures.IMG_MAGIC_A, "no sprite container magic")
        index_size = struct.unpack_from("<I", c, 16)[0]
    version, count = struct.unpack_from("<II", c, 24)
    palettes, textures, total = [], [], None

    def palette():
        n = r.u32("a colour count")
        expect(n <= 256, "a palette of %d colours" % n)
        raw = r.take(4 * n, "a palette")
        return [raw[i + 3] << 24 | raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2] for i in range(0, len(raw), 4)]

    if version == 4:
        colours = palette()
        palettes = [colours] if colours else []
    elif version == 5:
        texture_count, total = r.u32("the texture count"), r.u32("the total size")
        colours = palette()
        palettes = [colours] if colours else []
        for _ in range(texture_count):
            w = [r.u32("a texture header") for _ in range(7)]
            textures.append({"format": w[1], "storedSize": w[3], "width": w[5], "height": w[6]})
    elif version == 6:
        n = r.u32("the palette count")
        expect(n <= 256, "%d palettes" % n)
        palettes = [palette() for _ in range(n)]
    else:
        expect(version in (1, 2), "version %d" % version)

    table_start = r.pos
    nodes = []
    for i in range(count):
        fmt, typ = r.u32("a record"), r.u32("a record")
        if fmt == vro_fixtures.LINK:
            expect(typ < count, "frame %d links to %d of %d frames" % (i, typ, count))
            nodes.append({"link": typ})
            continue
        w = [r.u32("a record") for _ in range(7)]
        signed = [v - (1 << 32) if v >= 1 << 31 else v for v in w]
        n = {"format": fmt, "type": typ, "width": w[0] & 0xFFFF, "height": w[1] & 0xFFFF, "size": w[2],
             "x": signed[3], "y": signed[4], "fw": w[5], "fh": w[6]}
        if version == 5 and w[2] == 0:
            n["tex"] = [r.u32("a texture frame's record") for _ in range(7)]
        if typ == 5 and n["size"] and fmt in BYTES_PER_PIXEL:
            n["size"] = n["width"] * n["height"] * BYTES_PER_PIXEL[fmt]
        if version == 1:
            n["data"] = r.take(n["size"], "the data of frame %d" % i)
        nodes.append(n)
    if version == 1:
        expect(r.pos == len(c), "%d bytes follow the last frame" % (len(c) - r.pos))
    else:
        expect(index_size == r.pos - table_start,
               "the header says the node table is %r bytes, it is %d" % (index_size, r.pos - table_start))
        for i, t in enumerate(textures):
            t["hex"] = r.take(t["storedSize"], "the data of texture %d" % i).hex()
        for i, n in enumerate(nodes):
            if "link" not in n and n["size"]:
                n["data"] = r.take(n["size"], "the data of frame %d" % i)
        expect(r.pos == len(c), "the data ends at %d, the container at %d" % (r.pos, len(c)))
    if total is not None:
        expect(total == len(c), "the total size word says %d, the container is %d bytes" % (total, len(c)))
    for i, n in enumerate(nodes):
        data = n.pop("data", b"")
        n.pop("size", None)
        if "link" in n:
            continue
        try:
            n["pixels"] = (zlib.decompress(data) if n["type"] in (6, 7) and data else data).hex()
        except zlib.error:
            raise Failure("the data of frame %d does not inflate" % i)
    return {"version": version, "palettes": palettes, "textures": textures, "nodes": nodes}


def reduce_bgra(fmt, bgra):
    """32-bit B, G, R, A pixels in a frame's pixel format, from its bit layout."""
    if fmt == 16:
        return bgra
    out = bytearray()
    for i in range(0, len(bgra), 4):
        b, g, r, a = bgra[i:i + 4]
        if fmt == 15:
            v = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4
        else:
            v = (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3
        out += struct.pack("<H", v)
    return bytes(out)


def check_sprite(c, expected):
    found = parse_sprite(c)
    expect(found["version"] == expected["version"], "version %d" % found["version"])
    for key in ("palettes", "textures"):
        if key not in expected:
            continue
        want = expected[key]
        if key == "textures":
            want = [{k: t[k] for k in ("format", "width", "height", "hex")} for t in want]
            found[key] = [{k: t[k] for k in ("format", "width", "height", "hex")} for t in found[key]]
        expect(found[key] == want, "%s: %r" % (key, found[key]))
    expect(len(found["nodes"]) == len(expected["nodes"]),
           "%d frames instead of %d" % (len(found["nodes"]), len(expected["nodes"])))
    for i, (got, want) in enumerate(zip(found["nodes"], expected["nodes"])):
        for key, value in want.items():
            if key == "bgra":
                key, value = "pixels", reduce_bgra(got.get("format"), bytes.fromhex(value)).hex()
            value = value.lower() if key == "pixels" else value
            expect(got.get(key) == value, "frame %d: %s is %r, not %r" % (i, key, got.get(key), value))


def record_bytes(data, record):
    if record == "lone":
        return data
    offset, size = struct.unpack_from("<II", data, 20 + RECORD * int(record))
    return data[offset:offset + size]


def build(out, recipe):
    if "lone" in recipe:
        with open(out, "wb") as f:
            f.write(sprite_from_json(recipe["lone"]).build()[0])
        return
    items = []
    for item in recipe["items"]:
        data = bytes.fromhex(item["hex"]) if "hex" in item else item.get("text", "").encode("utf-8")
        if "sprite" in item:
            data = sprite_from_json(item["sprite"]).build()[0]
        items.append(vro_fixtures.Item(item["name"], data, encoded=item.get("encoded", True),
                                       password=item.get("password"), share=item.get("share"),
                                       offset=item.get("offset"), size=item.get("size")))
    data, _ = vro_fixtures.build_archive(items, digest=recipe.get("digest", True), pad=recipe.get("pad", 0))
    with open(out, "wb") as f:
        f.write(data)


def main(argv):
    if argv[:1] == ["sprite"] and len(argv) == 4:
        with open(argv[1], "rb") as f:
            data = f.read()
        try:
            check_sprite(record_bytes(data, argv[2]), json.loads(argv[3]))
        except Failure as failure:
            print(failure)
            return 1
        return 0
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
