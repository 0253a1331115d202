#!/usr/bin/python3
"""Changes made to zip files (UI packs) that Info-ZIP zip would not make, for
the tests of the UI pack reader, and a search for a wrong password that the
traditional zip encryption's one-byte check lets through.

Command line:
  uipack_tools.py rename PACK OLD NEW
      Replaces the item name OLD by NEW (same length in bytes) in the local
      headers and the central directory.
  uipack_tools.py set-size PACK NAME SIZE
      Writes SIZE as the uncompressed size of item NAME in its central
      directory entry (and local header).
  uipack_tools.py claim-count PACK COUNT
      Ends the pack with Zip64 end records that claim COUNT items for the
      directory it has (which holds fewer).
  uipack_tools.py passing-password PACK NAME RIGHT
      Prints a password other than RIGHT whose check byte matches item NAME,
      found with Python's zipfile (which checks the byte, then the CRC).
"""

import struct
import sys
import zipfile
import zlib


def rename(pack, old, new):
    old, new = old.encode(), new.encode()
    assert len(old) == len(new)
    data = open(pack, "rb").read()
    assert data.count(old) == 2, "the name must stand once in each header"
    open(pack, "wb").write(data.replace(old, new))


def set_size(pack, name, size):
    data = bytearray(open(pack, "rb").read())
    name = name.encode()
    done = 0
    for signature, size_at, name_at in ((b"PK\x01\x02", 24, 46), (b"PK\x03\x04", 22, 30)):
        at = 0
        while (at := data.find(signature, at)) >= 0:
            if data[at + name_at:at + name_at + len(name)] == name:
                struct.pack_into("<I", data, at + size_at, size)
                done += 1
            at += 4
    assert done == 2
    open(pack, "wb").write(bytes(data))


def claim_count(pack, count):
    data = open(pack, "rb").read()
    end = data.rfind(b"PK\x05\x06")
    directory_size, directory_at = struct.unpack_from("<II", data, end + 12)
    body = data[:end]
    # Zip64 end of directory record: its own size past this field, versions,
    # disk numbers, the items on this disk and in all, the directory's size
    # and offset.
    record = b"PK\x06\x06" + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, count, count, directory_size,
                                         directory_at)
    locator = b"PK\x06\x07" + struct.pack("<IQI", 0, len(body), 1)
    classic = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    open(pack, "wb").write(body + record + locator + classic)


def passing_password(pack, name, right):
    with zipfile.ZipFile(pack) as zf:
        for n in range(100000):
            candidate = "wrong%d" % n
            if candidate == right:
                continue
            try:
                zf.read(name, pwd=candidate.encode())
            except RuntimeError:
                continue  # the check byte caught it
            except (zipfile.BadZipFile, zlib.error):
                print(candidate)  # passed the check, failed after
                return 0
            print("a wrong password read the item", file=sys.stderr)
            return 1
    return 1


def main(argv):
    command = argv[1]
    if command == "rename":
        rename(argv[2], argv[3], argv[4])
    elif command == "set-size":
        set_size(argv[2], argv[3], int(argv[4]))
    elif command == "claim-count":
        claim_count(argv[2], int(argv[3]))
    elif command == "passing-password":
        return passing_password(argv[2], argv[3], argv[4])
    else:
        print("unknown command", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
