#!/usr/bin/python3
"""Plays either side of the hand-off between the launcher and the main program.

The hand-off of one start lives in RUNTIME/Movra/ (mode 0700): a file
"File:<id>" holding a u32 little-endian byte count n and n bytes of data, and a
FIFO "Event:<id>" whose reading end the launcher holds; the main program
writes one byte into it once it has read the file. Both objects have mode 0600
and are removed by the launcher.

  handoff_peer.py RUNTIME read ID REPORT
      The main program's side: opens the event for writing without blocking,
      reads the file, writes one byte into the event, and writes REPORT: one
      "key value" line each for n, data (hex), fifo (1 for a FIFO) and the
      permission bits (octal) of folder, file and event.
  handoff_peer.py RUNTIME write ID DATA_HEX [--length N] [--wait SECONDS]
      The launcher's side: makes the folder, the FIFO (holding its reading
      end) and the file (with N as its length word, default the data's
      length), prints "ready", waits up to SECONDS (default 5) for the byte,
      prints "set" or "unset", and removes both names.
"""

import argparse
import os
import select
import stat
import struct
import sys
import time


def names(runtime, ident):
    folder = os.path.join(runtime, "Movra")
    return folder, os.path.join(folder, "File:" + ident), os.path.join(folder, "Event:" + ident)


def read_side(runtime, ident, report):
    folder, file_name, event_name = names(runtime, ident)
    event = os.open(event_name, os.O_WRONLY | os.O_NONBLOCK)
    with open(file_name, "rb") as f:
        blob = f.read()
    n, = struct.unpack_from("<I", blob, 0)
    data = blob[4:4 + n]
    lines = ["n %d" % n, "data %s" % data.hex(),
             "fifo %d" % stat.S_ISFIFO(os.lstat(event_name).st_mode)]
    for key, path in (("folder", folder), ("file", file_name), ("event", event_name)):
        lines.append("%s %o" % (key, stat.S_IMODE(os.lstat(path).st_mode)))
    os.write(event, b"\x01")
    os.close(event)
    with open(report, "w") as out:
        out.write("\n".join(lines) + "\n")


def write_side(runtime, ident, data, length, wait):
    folder, file_name, event_name = names(runtime, ident)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    os.chmod(folder, 0o700)
    os.mkfifo(event_name, 0o600)
    event = os.open(event_name, os.O_RDONLY | os.O_NONBLOCK)
    fd = os.open(file_name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    os.write(fd, struct.pack("<I", len(data) if length is None else length) + data)
    os.close(fd)
    print("ready", flush=True)
    result = "unset"
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        ready, _, _ = select.select([event], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            continue
        if os.read(event, 1):
            result = "set"
        break
    print(result, flush=True)
    os.close(event)
    os.unlink(event_name)
    os.unlink(file_name)


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("runtime")
    sub = parser.add_subparsers(dest="side", required=True)
    r = sub.add_parser("read")
    r.add_argument("id")
    r.add_argument("report")
    w = sub.add_parser("write")
    w.add_argument("id")
    w.add_argument("data")
    w.add_argument("--length", type=int)
    w.add_argument("--wait", type=float, default=5.0)
    args = parser.parse_args(argv)
    if args.side == "read":
        read_side(args.runtime, args.id, args.report)
    else:
        write_side(args.runtime, args.id, bytes.fromhex(args.data), args.length, args.wait)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
