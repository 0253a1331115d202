#!/usr/bin/env python3
"""A scripted HTTP/1.1 server on 127.0.0.1 for the faults nginx does not make.

    fault_server.py CONTENT_FILE LOG_FILE

Serves the bytes of CONTENT_FILE, prints "port=P" and runs until its standard
input closes (or its parent dies). Each request is appended to LOG_FILE as one
JSON line: {"path", "range", "accept_encoding", "head"}. Every answer closes
the connection.

The first path segment picks the behaviour; the rest of the path only names
the case (the "-once" behaviours misbehave once per path and end of the
range asked for, so a resumed piece is answered properly):
  ranges        correct answers: 206 for a Range, 200 without
  close-once    as ranges, but the first answer to each Range breaks off
                after half of its body
  stall-once    as ranges, but the first answer to each Range sends half of
                its body and then nothing more
  silent-once   as ranges, but the first request with each Range gets no answer
  silent        no answer to any request (the connection held for 30 s)
  no-ranges     always 200 with the whole body
  ignore-range  206 to "bytes=0-", 200 with the whole body to other ranges
  wrong-range   206 to "bytes=0-", other ranges answered one byte late
  gzip-range    206 to "bytes=0-", other ranges answered gzip-encoded
  no-length     200, no Content-Length, the body ends when the connection does
  no-length-gzip, no-length-deflate
                the same, gzip- or zlib-encoded
  gzip-length   200 gzip-encoded with Content-Length (no ranges)
  chunked       200 chunked: odd chunk sizes, extensions, bare LF line ends,
                trailers
  bad-chunked   200 chunked with a chunk size that is not hexadecimal
  short         200 claiming the whole length, sending half, then closing
  long          200 claiming 100 bytes less than it sends
  changing      the first request gets another, longer file (206); every
                later one the real file
  empty-416     416 with "Content-Range: bytes */0" to any Range, else 200 empty
  interim       "100 Continue" before a correct answer
  huge          200 claiming a length of 5 GiB
  echo          200 whose body is the request's header block
  status        the status named by the next segment (/status/404)
  one-connection
                as ranges, sent slowly, but a request that comes while
                another one's connection is open gets 503
  bomb          200 gzip-encoded with Content-Length: as many MiB of zero
                bytes as the next segment says (/bomb/128), from a body of
                about a thousandth of that
"""
import gzip
import json
import os
import signal
import socket
import socketserver
import sys
import threading
import time
import zlib
import ctypes

PR_SET_PDEATHSIG = 1
CONTENT = b""
LOG = None
LOG_LOCK = threading.Lock()
SEEN = set()
SEEN_LOCK = threading.Lock()
OPEN_CONNECTIONS = {}
OPEN_LOCK = threading.Lock()
BOMBS = {}


def range_end(range_header):
    return range_header.partition("-")[2] if range_header else None


def first_time(key):
    with SEEN_LOCK:
        if key in SEEN:
            return False
        SEEN.add(key)
        return True


def parse_range(value, size):
    """(first, last) of "bytes=a-b" / "bytes=a-", or None."""
    if not value or not value.startswith("bytes="):
        return None
    first, _, last = value[6:].partition("-")
    first = int(first)
    last = int(last) if last else size - 1
    return first, min(last, size - 1)


class Handler(socketserver.BaseRequestHandler):
    def read_head(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.request.recv(65536)
            if not chunk:
                return None
            data += chunk
        return data.split(b"\r\n\r\n", 1)[0].decode("latin-1")

    def send(self, status, headers, body=b"", send_bytes=None):
        reason = {200: "OK", 206: "Partial Content", 404: "Not Found", 416: "Range Not Satisfiable"}
        head = f"HTTP/1.1 {status} {reason.get(status, 'Status')}\r\n"
        head += "".join(f"{k}: {v}\r\n" for k, v in headers) + "Connection: close\r\n\r\n"
        self.request.sendall(head.encode("latin-1"))
        self.request.sendall(body[:send_bytes] if send_bytes is not None else body)

    def send_range(self, rng, content=None, shift=0, extra=(), half=False):
        """The range rng of content (all of it with 200 when rng is None),
        starting shift bytes late; only the first half of it when half."""
        content = CONTENT if content is None else content
        size = len(content)
        if rng is None:
            status, headers, body = 200, [], content
        else:
            first, last = rng[0] + shift, rng[1]
            status, headers, body = 206, [("Content-Range", f"bytes {first}-{last}/{size}")], content[first:last + 1]
        self.send(status, [*headers, ("Content-Length", len(body)), *extra], body,
                  send_bytes=len(body) // 2 if half else None)

    def hold(self):
        """Keeps the connection open without sending until the client leaves."""
        self.request.settimeout(30)
        try:
            while self.request.recv(65536):
                pass
        except OSError:
            pass

    def handle(self):
        head = self.read_head()
        if head is None:
            return
        lines = head.split("\r\n")
        path = lines[0].split(" ")[1]
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        with LOG_LOCK:
            LOG.write(json.dumps({"path": path, "range": headers.get("range", ""),
                                  "accept_encoding": headers.get("accept-encoding", ""),
                                  "head": head}) + "\n")
            LOG.flush()
        self.head_text = head
        segments = path.split("?")[0].split("/")
        mode = segments[1] if len(segments) > 1 else ""
        getattr(self, "do_" + mode.replace("-", "_"), self.do_missing)(
            path, headers.get("range"), segments)

    def do_missing(self, path, range_header, segments):
        self.send(404, [("Content-Length", 0)])

    def do_ranges(self, path, range_header, segments):
        self.send_range(parse_range(range_header, len(CONTENT)))

    def do_close_once(self, path, range_header, segments):
        self.send_range(parse_range(range_header, len(CONTENT)), half=first_time((path, range_end(range_header))))

    def do_stall_once(self, path, range_header, segments):
        first = first_time((path, range_end(range_header)))
        self.send_range(parse_range(range_header, len(CONTENT)), half=first)
        if first:
            self.hold()

    def do_silent_once(self, path, range_header, segments):
        if first_time((path, range_end(range_header))):
            return self.hold()
        self.send_range(parse_range(range_header, len(CONTENT)))

    def do_silent(self, path, range_header, segments):
        self.hold()

    def do_no_ranges(self, path, range_header, segments):
        self.send_range(None)

    def do_ignore_range(self, path, range_header, segments):
        rng = parse_range(range_header, len(CONTENT))
        self.send_range(rng if rng and rng[0] == 0 else None)

    def do_wrong_range(self, path, range_header, segments):
        rng = parse_range(range_header, len(CONTENT))
        self.send_range(rng, shift=0 if rng and rng[0] == 0 else 1)

    def do_gzip_range(self, path, range_header, segments):
        rng = parse_range(range_header, len(CONTENT))
        if rng is None or rng[0] == 0:
            return self.send_range(rng)
        self.send_range(rng, content=gzip.compress(CONTENT), extra=[("Content-Encoding", "gzip")])

    def do_no_length(self, path, range_header, segments):
        self.send(200, [], CONTENT)

    def do_no_length_gzip(self, path, range_header, segments):
        self.send(200, [("Content-Encoding", "gzip")], gzip.compress(CONTENT))

    def do_no_length_deflate(self, path, range_header, segments):
        self.send(200, [("Content-Encoding", "deflate")], zlib.compress(CONTENT))

    def do_gzip_length(self, path, range_header, segments):
        body = gzip.compress(CONTENT)
        self.send(200, [("Content-Encoding", "gzip"), ("Content-Length", len(body))], body)

    def do_chunked(self, path, range_header, segments):
        out, pos, size, turn = [], 0, 1, 0
        while pos < len(CONTENT):
            piece = CONTENT[pos:pos + size]
            ending = b"\n" if turn % 3 == 0 else b"\r\n"
            extension = b";name=value" if turn % 4 == 1 else b""
            out.append(b"%x%s%s%s%s" % (len(piece), extension, ending, piece, ending))
            pos += len(piece)
            size = size * 3 + 7
            turn += 1
        out.append(b"0\r\nX-Trailer: yes\r\n\r\n")
        self.send(200, [("Transfer-Encoding", "chunked")], b"".join(out))
        self.hold()  # the body's end, not the connection's, must end the download

    def do_bad_chunked(self, path, range_header, segments):
        self.send(200, [("Transfer-Encoding", "chunked")], b"10\r\n0123456789abcdef\r\nzz\r\n")

    def do_short(self, path, range_header, segments):
        self.send_range(None, half=True)

    def do_long(self, path, range_header, segments):
        self.send(200, [("Content-Length", len(CONTENT) - 100)], CONTENT)

    def do_changing(self, path, range_header, segments):
        content = CONTENT[::-1] + b"old" * 1000 if first_time(path) else CONTENT
        self.send_range(parse_range(range_header, len(content)), content=content)

    def do_empty_416(self, path, range_header, segments):
        if range_header:
            return self.send(416, [("Content-Range", "bytes */0"), ("Content-Length", 4)], b"oops")
        self.send(200, [("Content-Length", 0)])

    def do_interim(self, path, range_header, segments):
        self.request.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        self.send_range(parse_range(range_header, len(CONTENT)))

    def do_huge(self, path, range_header, segments):
        self.send(200, [("Content-Length", 5 << 30)], CONTENT)

    def do_echo(self, path, range_header, segments):
        body = self.head_text.encode("latin-1")
        self.send(200, [("Content-Length", len(body))], body)

    def do_status(self, path, range_header, segments):
        self.send(int(segments[2]), [("Content-Length", 0)])

    def do_one_connection(self, path, range_header, segments):
        with OPEN_LOCK:
            busy = OPEN_CONNECTIONS.get(path, 0) > 0
            if not busy:
                OPEN_CONNECTIONS[path] = 1
        if busy:
            return self.send(503, [("Content-Length", 0)])
        try:
            rng = parse_range(range_header, len(CONTENT))
            first, last = rng if rng else (0, len(CONTENT) - 1)
            body = CONTENT[first:last + 1]
            head = [("Content-Length", len(body))]
            if rng:
                head.append(("Content-Range", f"bytes {first}-{last}/{len(CONTENT)}"))
            self.send(206 if rng else 200, head, send_bytes=0)
            for pos in range(0, len(body), 16384):
                self.request.sendall(body[pos:pos + 16384])
                time.sleep(0.01)
            self.hold()
        except OSError:
            pass
        finally:
            with OPEN_LOCK:
                OPEN_CONNECTIONS[path] = 0

    def do_bomb(self, path, range_header, segments):
        mebibytes = int(segments[2])
        if mebibytes not in BOMBS:
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)
            zeros = bytes(1 << 20)
            BOMBS[mebibytes] = b"".join(packer.compress(zeros) for _ in range(mebibytes)) + packer.flush()
        body = BOMBS[mebibytes]
        self.send(200, [("Content-Encoding", "gzip"), ("Content-Length", len(body))], body)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global CONTENT, LOG
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    with open(sys.argv[1], "rb") as f:
        CONTENT = f.read()
    LOG = open(sys.argv[2], "a")
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"port={server.server_address[1]}", flush=True)
    sys.stdin.read()
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
