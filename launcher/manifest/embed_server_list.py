#!/usr/bin/python3
"""Writes the launcher's embedded server list: the text of IN as a zlib stream,
as a C++ array definition in OUT.

    embed_server_list.py IN OUT
"""
import sys
import zlib


def main(source, target):
    with open(source, "rb") as f:
        data = zlib.compress(f.read().strip())
    rows = [", ".join("0x%02X" % b for b in data[i:i + 16]) for i in range(0, len(data), 16)]
    with open(target, "w") as f:
        f.write("// Made by embed_server_list.py from ServerList.txt; do not edit.\n")
        f.write("constexpr uint8_t kServerListData[] = {\n    " + ",\n    ".join(rows) + "};\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
