#!/usr/bin/python3
"""An independent reader and writer of PinPack option containers ("PIN" files).

Written from the format description alone, so that the C++ tests can check the
program against something other than itself: fixtures made here must parse in
the program, and what the program saves must read back here.

Format: a 16-byte header (b"PIN", version byte, header check, scrambled flags,
body check) and a body XORed with a 256-byte key table; with flags bit 0 the
plain body is a zlib stream of the entry list. The entry list is a u32 count
and count pairs of UTF-16LE key and value, each preceded by its length in
UTF-16 units. All numbers are little-endian.

Command line (entries travel as JSON lists of [key, value] pairs; lone
surrogates are allowed, as the format allows them):
  pinpack.py write OUT --key K [--version V] [--flags F] [--level L]
             (--entries JSON | --list-hex HEX | --list-file PATH | --body-hex HEX)
      Writes a container. --list-hex and --list-file give the plain entry
      list as raw bytes (for hostile fixtures whose counts or lengths lie);
      it is compressed when flags bit 0 is set, then scrambled and checked
      like any body. --body-hex gives the plain body itself, never compressed
      (for bodies that claim compression but do not decode).
  pinpack.py read IN --key K
      Prints "version V" and "flags F" (decimal), then one line per stored
      entry, in stored order: the UTF-16LE bytes of key and value in hex,
      joined by "=". Exits with status 2 and prints the reader's result code
      and a message on standard error when the file does not parse.
  pinpack.py table --key K
      Prints the key table as hex (for cross-checking the derivation).
"""

import argparse
import json
import struct
import sys
import zlib

MAGIC = b"PIN"
CHECK_SEED = 0x4B92E05D
MASK = 0xFFFFFFFF


class PinError(Exception):
    """A container that does not parse; code is the reader's result code."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code


def key_table(key):
    x = ((key + 0x3A61D4C9) & MASK) ^ 0x5F08B273
    table = bytearray(256)
    for i in range(256):
        for _ in range(8):
            if x & 1:
                x ^= 0xDB710641
            # Arithmetic shift right of x taken as a signed 32-bit number.
            x = (x >> 1) | (x & 0x80000000)
        table[i] = x & 0xFF
    return bytes(table)


def check_value(table, plain):
    h = CHECK_SEED
    for b in plain:
        h = ((h << 8) & MASK) ^ table[(b ^ h) & 0xFF]
    return h


def scramble(table, data, offset=0):
    """XOR with the key table; offset is where data starts in the table's cycle."""
    return bytes(b ^ table[(offset + i) % 256] for i, b in enumerate(data))


def utf16(text):
    return text.encode("utf-16-le", "surrogatepass")


def entry_list(pairs):
    out = bytearray(struct.pack("<I", len(pairs)))
    for key, value in pairs:
        for text in (key, value):
            units = utf16(text)
            out += struct.pack("<I", len(units) // 2) + units
    return bytes(out)


def pack_list(plain_list, key, version=1, flags=1, level=-1):
    """A container whose plain entry list is plain_list (bytes)."""
    body = zlib.compress(plain_list, level) if flags & 1 else plain_list
    return pack_body(body, key, version, flags)


def pack_body(body, key, version=1, flags=1):
    """A container whose plain body is body (bytes), taken as it is."""
    table = key_table(key)
    flag_bytes = struct.pack("<I", flags)
    header = MAGIC + bytes([version & 0xFF])
    header += struct.pack("<I", check_value(table, flag_bytes))
    header += scramble(table, flag_bytes)
    header += struct.pack("<I", check_value(table, body))
    return header + scramble(table, body)


def pack(pairs, key, version=1, flags=1, level=-1):
    return pack_list(entry_list(pairs), key, version, flags, level)


def read_entries(plain_list):
    """The (key, value) pairs of an entry list, in stored order."""
    def take_u32(pos):
        if pos + 4 > len(plain_list):
            raise PinError(-2, "entry list ends inside a number")
        return struct.unpack_from("<I", plain_list, pos)[0], pos + 4

    def take_text(pos):
        units, pos = take_u32(pos)
        end = pos + 2 * units
        if end > len(plain_list):
            raise PinError(-2, "entry list ends inside a text")
        return plain_list[pos:end].decode("utf-16-le", "surrogatepass"), end

    count, pos = take_u32(0)
    pairs = []
    for _ in range(count):
        key, pos = take_text(pos)
        value, pos = take_text(pos)
        pairs.append((key, value))
    return pairs


def unpack(data, key):
    """(version, flags, pairs) of a container, or PinError."""
    if len(data) < 16 or data[:3] != MAGIC:
        raise PinError(-2, "not a PIN container")
    version = data[3]
    if version == 0:
        raise PinError(-3, "version 0")
    table = key_table(key)
    header_check, = struct.unpack_from("<I", data, 4)
    flag_bytes = scramble(table, data[8:12])
    if check_value(table, flag_bytes) != header_check:
        raise PinError(-4, "header check value does not match")
    flags, = struct.unpack("<I", flag_bytes)
    if len(data) == 16:
        return version, flags, []
    body_check, = struct.unpack_from("<I", data, 12)
    body = scramble(table, data[16:])
    if check_value(table, body) != body_check:
        raise PinError(-4, "body check value does not match")
    if flags & 1:
        try:
            body = zlib.decompress(body)
        except zlib.error as e:
            raise PinError(-2, "body does not decode: %s" % e)
        if not body:
            raise PinError(-2, "body decodes to nothing")
    return version, flags, read_entries(body)


def parse_number(text):
    return int(text, 0)


def main(argv):
    parser = argparse.ArgumentParser(description="PinPack reader and writer")
    sub = parser.add_subparsers(dest="command", required=True)
    w = sub.add_parser("write")
    w.add_argument("out")
    w.add_argument("--key", type=parse_number, required=True)
    w.add_argument("--version", type=parse_number, default=1)
    w.add_argument("--flags", type=parse_number, default=1)
    w.add_argument("--level", type=int, default=-1)
    source = w.add_mutually_exclusive_group(required=True)
    source.add_argument("--entries")
    source.add_argument("--list-hex")
    source.add_argument("--list-file")
    source.add_argument("--body-hex")
    r = sub.add_parser("read")
    r.add_argument("path")
    r.add_argument("--key", type=parse_number, required=True)
    t = sub.add_parser("table")
    t.add_argument("--key", type=parse_number, required=True)
    args = parser.parse_args(argv)

    if args.command == "table":
        print(key_table(args.key).hex())
        return 0
    if args.command == "write":
        if args.body_hex is not None:
            data = pack_body(bytes.fromhex(args.body_hex), args.key, args.version, args.flags)
        else:
            if args.entries is not None:
                plain = entry_list([tuple(p) for p in json.loads(args.entries)])
            elif args.list_file is not None:
                with open(args.list_file, "rb") as f:
                    plain = f.read()
            else:
                plain = bytes.fromhex(args.list_hex)
            data = pack_list(plain, args.key, args.version, args.flags, args.level)
        with open(args.out, "wb") as f:
            f.write(data)
        return 0
    with open(args.path, "rb") as f:
        data = f.read()
    try:
        version, flags, pairs = unpack(data, args.key)
    except PinError as e:
        print("%d %s" % (e.code, e), file=sys.stderr)
        return 2
    print("version %d" % version)
    print("flags %d" % flags)
    for key, value in pairs:
        print("%s=%s" % (utf16(key).hex(), utf16(value).hex()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
