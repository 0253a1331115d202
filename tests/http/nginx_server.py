#!/usr/bin/env python3
"""Runs nginx on 127.0.0.1 for the HTTP tests and benchmarks.

    nginx_server.py ROOT [--tls] [--rate RATE]

Serves the folder ROOT from a generated configuration in a temporary prefix on
free ports, prints one line

    port=P tls_port=T ca=CA_FILE log=ACCESS_LOG

(tls_port and ca only with --tls) and runs until its standard input closes, it
gets SIGTERM or SIGINT, or its parent dies; then it stops nginx and removes the
prefix. nginx runs as a single process in the foreground, as our child.

Locations:
  /files/NAME          NAME with ranges
  /gzip/NAME           gzip on the fly: chunked, no length, no ranges
  /chunked/NAME        chunked without compression (a no-op sub_filter)
  /slow/NAME           limit_rate RATE per connection (default 1m), with ranges
  /relative/NAME       302 to "../files/NAME" (a relative Location)
  /hop/NAME            301 to "/relative/NAME" (an absolute path)
  /loop                302 to itself
  /to-tls/NAME         302 to https://127.0.0.1:T/files/NAME (with --tls)
The access log has one line per request: URI, Range, Accept-Encoding, status and
body bytes sent, separated by '|'.
"""
import argparse
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PR_SET_PDEATHSIG = 1
# Debian puts nginx in /usr/sbin, which is not on every user's PATH.
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"


def die_with_parent(sig):
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, sig)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_certificates(folder):
    """A test CA and a server certificate for the IP address 127.0.0.1."""
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Zan Carvester test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-new", *ec, "-keyout", "server.key", "-out", "server.csr",
        "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


CONFIG = """
daemon off;
master_process off;
worker_processes 1;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log warn;
events {{ worker_connections 512; }}
http {{
  client_body_temp_path {prefix}/tmp/body;
  proxy_temp_path {prefix}/tmp/proxy;
  fastcgi_temp_path {prefix}/tmp/fastcgi;
  uwsgi_temp_path {prefix}/tmp/uwsgi;
  scgi_temp_path {prefix}/tmp/scgi;
  log_format probe '$request_uri|$http_range|$http_accept_encoding|$status|$body_bytes_sent';
  access_log {prefix}/access.log probe;
  default_type application/octet-stream;
  types {{ }}
  sendfile on;
  keepalive_timeout 5s;
  absolute_redirect off;
  server {{
    listen 127.0.0.1:{port};
    {tls_listen}
    root {root};
    location /files/ {{ alias {root}/; }}
    location /gzip/ {{
      alias {root}/;
      gzip on; gzip_types *; gzip_min_length 0; gzip_http_version 1.0; gzip_proxied any;
    }}
    location /chunked/ {{
      alias {root}/;
      sub_filter_types *; sub_filter 'zz-never-in-any-test-file-zz' 'x';
    }}
    location /slow/ {{ alias {root}/; limit_rate {rate}; }}
    location ~ ^/relative/(.*)$ {{ return 302 ../files/$1; }}
    location ~ ^/hop/(.*)$ {{ return 301 /relative/$1; }}
    location = /loop {{ return 302 /loop; }}
    location ~ ^/to-tls/(.*)$ {{ return 302 https://127.0.0.1:{tls_port}/files/$1; }}
  }}
}}
"""


def start_nginx(prefix, root, tls, rate):
    port = free_port()
    tls_port = free_port() if tls else 0
    tls_listen = ""
    if tls:
        tls_listen = (f"listen 127.0.0.1:{tls_port} ssl;\n"
                      f"    ssl_certificate {prefix}/server.pem;\n"
                      f"    ssl_certificate_key {prefix}/server.key;")
    with open(os.path.join(prefix, "nginx.conf"), "w") as f:
        f.write(CONFIG.format(prefix=prefix, root=root, port=port, tls_port=tls_port,
                              tls_listen=tls_listen, rate=rate))
    proc = subprocess.Popen(
        [NGINX, "-p", prefix, "-c", os.path.join(prefix, "nginx.conf"),
         "-e", os.path.join(prefix, "error.log")],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=lambda: die_with_parent(signal.SIGKILL))
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            return None, port, tls_port  # a port was taken meanwhile: try others
        try:
            for p in (port, tls_port) if tls else (port,):
                socket.create_connection(("127.0.0.1", p), timeout=1).close()
            return proc, port, tls_port
        except OSError:
            time.sleep(0.02)
    proc.kill()
    proc.wait()
    return None, port, tls_port


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--rate", default="1m")
    args = parser.parse_args()
    die_with_parent(signal.SIGTERM)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(0))

    prefix = tempfile.mkdtemp(prefix="zan-nginx-")
    proc = None
    try:
        os.makedirs(os.path.join(prefix, "tmp"))
        if args.tls:
            make_certificates(prefix)
        for _ in range(5):
            proc, port, tls_port = start_nginx(prefix, os.path.abspath(args.root), args.tls, args.rate)
            if proc:
                break
        if not proc:
            with open(os.path.join(prefix, "error.log")) as f:
                sys.stderr.write(f.read())
            print("error=nginx-did-not-start", flush=True)
            return 1
        report = f"port={port} log={prefix}/access.log"
        if args.tls:
            report += f" tls_port={tls_port} ca={prefix}/ca.pem"
        print(report, flush=True)
        sys.stdin.read()
        return 0
    finally:
        if proc and proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
