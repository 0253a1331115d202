#!/usr/bin/python3
"""End-to-end tests of the launcher: the real binary, copied into a fresh
installation folder, against manifests written by the independent option-file
encoder (tests/pinpack/pinpack.py) and served by the local nginx of the HTTP
tests, and against a local server that misbehaves on purpose (HostileServer).
A small program stands in for the main program and records what it was handed
(tests/launcher/HandOffRecorder.cpp).

    launcher_e2e.py LAUNCHER RECORDER [--program ZAN_CARVESTER] [unittest arguments, e.g. a class name]

With --program, the real main program is started once as well (RealProgram).
"""

import fcntl
import glob
import gzip
import hashlib
import json
import os
import shutil
import signal
import socket
import socketserver
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "pinpack"))
import pinpack  # noqa: E402

MANIFEST_KEY = 0x71D4B26E
OPTION_KEY = 0x5C3E8A17
LAUNCHER = RECORDER = PROGRAM = None  # set from the command line

WRONG_CONFIGURATION = "Error: Wrong application's configuration file!"
RESOURCES_NEED_UPDATE = "Info : Please close all other programs. the application resources need update."
CANNOT_UNCOMPRESS = "Error : The program can't uncompress data. Please try it again"
CANNOT_DOWNLOAD = "Error : The program can't download file."
LAUNCHER_BUSY = "Error: Please wait for a while!"
DOWNLOADED_LAUNCHER_ALONE = ("Error : NewLauncher.dat is a launcher that a self-update downloaded, and only the "
                             "self-update starts it. Please start the launcher in the program folder.")


def sha1(data):
    return hashlib.sha1(data).hexdigest()


def sha1sum(path):
    """The digest of a file as the independent tool sees it."""
    out = subprocess.run(["sha1sum", path], check=True, capture_output=True, text=True).stdout
    return out.split()[0]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def wait_for_text(path, text, timeout=30):
    """Waits until the file at path holds text; false when it did not within
    timeout seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path) and text in read(path).decode(errors="replace"):
            return True
        time.sleep(0.02)
    return False


def write(path, data, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def snapshot(folder):
    """Every file under folder with its bytes' digest."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            files[os.path.relpath(path, folder)] = sha1(read(path))
    return files


class Nginx:
    """The HTTP tests' nginx, serving a folder under /files/."""

    def __init__(self, root):
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE, "tests", "http", "nginx_server.py"), root],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        values = dict(word.split("=", 1) for word in line.split() if "=" in word)
        if "port" not in values:
            self.stop()
            raise RuntimeError("nginx did not start: " + line)
        self.port = values["port"]
        self.log = values["log"]

    def url(self, path):
        return "http://127.0.0.1:%s/files/%s" % (self.port, path)

    def requests(self, since=0, downloads=False):
        """The paths asked for, from the request numbered since on; with
        downloads, only the first request of each download (the one that asks
        from byte 0 on, or for no range)."""
        with open(self.log) as f:
            fields = [line.split("|") for line in f if line.strip()][since:]
        return [path for path, rng, *_ in fields if not downloads or rng in ("-", "", "bytes=0-")]

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait(20)


class HostileServer:
    """A server on 127.0.0.1, in this process, that misbehaves on purpose:
      /endless/NAME   200 without a length, then a body that never ends
      /silent/NAME    takes the request and never answers
    """

    def __init__(self):
        stopping = self.stopping = threading.Event()

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                self.request.settimeout(0.2)
                head = b""
                while b"\r\n\r\n" not in head and not stopping.is_set():
                    try:
                        chunk = self.request.recv(65536)
                    except socket.timeout:
                        continue
                    if not chunk:
                        return
                    head += chunk
                path = head.split(b" ", 2)[1].decode() if head.count(b" ") >= 2 else ""
                try:
                    if path.startswith("/endless/"):
                        self.request.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
                        block = bytes(range(256)) * 256
                        while not stopping.is_set():
                            self.request.sendall(block)
                    else:
                        while not stopping.is_set():
                            try:
                                if not self.request.recv(65536):
                                    return
                            except socket.timeout:
                                pass
                except OSError:
                    pass

        class Server(socketserver.ThreadingTCPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.server.server_address[1], path)

    def stop(self):
        self.stopping.set()
        self.server.shutdown()
        self.server.server_close()


class FolderWatch:
    """Watches the sizes of the files in a folder while it runs: the largest
    one seen, and a process killed once a file grows past kill_above."""

    def __init__(self, folder, process, kill_above):
        self.largest = 0
        self.stopping = threading.Event()

        def watch():
            while not self.stopping.is_set():
                for name in os.listdir(folder):
                    try:
                        size = os.stat(os.path.join(folder, name)).st_size
                    except OSError:
                        continue
                    self.largest = max(self.largest, size)
                    if size > kill_above and process.poll() is None:
                        process.kill()
                time.sleep(0.002)

        self.thread = threading.Thread(target=watch, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopping.set()
        self.thread.join()


class Installation(unittest.TestCase):
    """A fresh installation folder with the launcher and the recorder (as the
    default program "Zan_Carvester"), a private runtime folder, and a served
    folder for manifests and downloads."""

    @classmethod
    def setUpClass(cls):
        cls.served = tempfile.mkdtemp(prefix="zan-launcher-served-")
        cls.nginx = Nginx(cls.served)

    @classmethod
    def tearDownClass(cls):
        cls.nginx.stop()
        shutil.rmtree(cls.served, ignore_errors=True)

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="zan-launcher-e2e-")
        self.folder = os.path.join(self.top, "install")
        self.runtime = os.path.join(self.top, "runtime")
        self.tmp = os.path.join(self.top, "tmp")
        os.makedirs(self.folder)
        os.makedirs(self.runtime, mode=0o700)
        os.makedirs(self.tmp)
        self.launcher = os.path.join(self.folder, "Launcher")
        shutil.copy2(LAUNCHER, self.launcher)
        shutil.copy2(RECORDER, os.path.join(self.folder, "Zan_Carvester"))
        self.launcher_sha1 = sha1sum(self.launcher)
        self.manifest_name = "pin/%s.pin" % self._testMethodName
        self.fake_bin = os.path.join(self.top, "bin")
        os.makedirs(self.fake_bin)
        self.first_request = len(self.nginx.requests())

    def tearDown(self):
        self.doCleanups()  # the programs end before their folder goes
        shutil.rmtree(self.top, ignore_errors=True)

    # The manifest.

    def base_manifest(self, **product):
        entries = {"vendor": "Movra", "launcher/hash": self.launcher_sha1, "Zan_Carvester/version": "3",
                   "Zan_Carvester/appurl": "client://zan_carvester/ui/index.html"}
        entries.update({"Zan_Carvester/" + key: value for key, value in product.items()})
        return entries

    def serve_manifest(self, entries):
        write(os.path.join(self.served, self.manifest_name),
              pinpack.pack(sorted(entries.items()), MANIFEST_KEY))

    def serve(self, name, data, framing="zlib"):
        packed = zlib.compress(data) if framing == "zlib" else gzip.compress(data)
        write(os.path.join(self.served, name), packed)

    def store_public_pin(self, entries):
        write(os.path.join(self.folder, "public.pin"), pinpack.pack(sorted(entries.items()), OPTION_KEY))

    def public_pin(self):
        return dict(pinpack.unpack(read(os.path.join(self.folder, "public.pin")), OPTION_KEY)[2])

    # Running.

    def environment(self, servers=None, env=None):
        """The launcher's environment: this test's runtime and temporary
        folders, its manifest server (or servers), no display."""
        if servers is None:
            servers = self.nginx.url(self.manifest_name) + "?app=%s&lcid=%u"
        environment = dict(os.environ)
        environment.update({"XDG_RUNTIME_DIR": self.runtime, "ZAN_NONINTERACTIVE": "1", "QT_QPA_PLATFORM": "offscreen",
                            "ZAN_UPDATE_SERVERS": servers, "ZAN_DEBUG": "1", "TMPDIR": self.tmp,
                            "PATH": self.fake_bin + os.pathsep + environment.get("PATH", "")})
        environment.update(env or {})
        environment.pop("DISPLAY", None)
        environment.pop("WAYLAND_DISPLAY", None)
        return environment

    def start_launcher(self, *args, log, launcher=None, servers=None):
        """Starts the launcher without waiting for it; its output, and that of
        the programs it starts, goes to the file log."""
        with open(log, "a") as out:
            process = subprocess.Popen([launcher or self.launcher, *args], env=self.environment(servers),
                                       stdout=out, stderr=out, cwd=self.top)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def run_launcher(self, *args, servers=None, timeout=60, log=None, env=None, launcher=None):
        """Runs the launcher to its end: its exit code and what it wrote on
        stderr. With log, its output (and that of the programs it starts)
        goes to that file instead, and the text is empty."""
        environment = self.environment(servers, env)
        if log is None:
            result = subprocess.run([launcher or self.launcher, *args], env=environment, capture_output=True,
                                    text=True, timeout=timeout, cwd=self.top)
            return result.returncode, result.stderr
        with open(log, "w") as out:
            result = subprocess.run([launcher or self.launcher, *args], env=environment, stdout=out, stderr=out,
                                    timeout=timeout, cwd=self.top)
        return result.returncode, ""

    def requests(self, downloads=False):
        """The paths this test's launchers asked for (downloads: once each)."""
        return self.nginx.requests(self.first_request, downloads)

    def record(self, timeout=20, name="handoff-record.txt"):
        """What the stand-in program recorded, waiting for it to be written
        (a second start records under "handoff-record-2.txt")."""
        path = os.path.join(self.folder, name)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                return None
            time.sleep(0.05)
        record = {"args": []}
        with open(path) as f:
            for line in f:
                key, _, value = line.rstrip("\n").partition(" ")
                if key == "arg":
                    record["args"].append(value)
                else:
                    record[key] = value
        return record

    def hold_lock(self, name):
        """Holds a named lock of the programs as another process would."""
        fd = os.open(os.path.join(self.runtime, name + ".lock"), os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.flock(fd, fcntl.LOCK_EX)
        self.addCleanup(os.close, fd)
        return fd

    def handed_entries(self, record):
        return dict(pinpack.unpack(bytes.fromhex(record["data"]), MANIFEST_KEY)[2])

    def launchers_running(self):
        """The processes that run this test's launcher file (whatever its
        name now), by their ids."""
        pids = []
        for exe in glob.glob("/proc/[0-9]*/exe"):
            try:
                if os.path.dirname(os.readlink(exe)) == self.folder:
                    pids.append(int(exe.split("/")[2]))
            except (OSError, ValueError):
                pass
        return [pid for pid in pids if not self.is_program(pid)]

    def stop_launchers(self):
        """Ends every process that runs this test's launcher file, by its id,
        until none is left (a launcher that starts itself starts more)."""
        for _ in range(100):
            pids = self.launchers_running()
            if not pids:
                return
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.02)

    def is_program(self, pid):
        try:
            return os.readlink("/proc/%d/exe" % pid) == os.path.join(self.folder, "Zan_Carvester")
        except OSError:
            return True

    def assertHandedOff(self, expected_entries, timeout=20):
        record = self.record(timeout)
        self.assertIsNotNone(record, "the program was not started")
        self.assertEqual(record["argc"], "1")
        arg = record["args"][0]
        self.assertRegex(arg, r"^ pin:[1-9][0-9]*$", "one argument: a blank, pin: and the id")
        self.assertEqual(record["status"], "0")
        self.assertEqual(record["event"], "1", "the launcher's event was set")
        version, flags, pairs = pinpack.unpack(bytes.fromhex(record["data"]), MANIFEST_KEY)
        self.assertEqual((version, flags), (1, 1))
        self.assertEqual(dict(pairs), expected_entries)
        self.assertEqual(os.listdir(os.path.join(self.runtime, "Movra")), [], "the launcher removed both names")


class ResourceUpdate(Installation):

    def test_files_are_created_replaced_removed_and_the_manifest_handed_on(self):
        game = os.path.join(self.folder, "game")
        keep, stale, quick = b"kept as it is" * 100, b"stale content", b"same size!"
        new_keep, new_stale, new_sub = keep, os.urandom(300000), b"in a new folder" * 5000
        write(os.path.join(game, "keep.vro"), keep)
        write(os.path.join(game, "stale.vro"), stale)
        write(os.path.join(game, "quick.pak"), quick)
        write(os.path.join(game, "old.vro"), b"to be removed")
        keep_inode = os.stat(os.path.join(game, "keep.vro")).st_ino
        self.serve("res/stale.vro", new_stale)
        self.serve("res/sub/new.gz", new_sub, framing="gzip")
        files = {
            "keep.vro": "size:%d;sha1:%s" % (len(new_keep), sha1(new_keep)),
            "stale.vro": "size:%d;sha1:%s" % (len(new_stale), sha1(new_stale).upper()),
            "quick.pak": "size:%d;sha1:%s;quickverify:1" % (len(quick), sha1(b"other data")),
            "sub\\new.bin": "remote:sub\\new.gz;size:%d;sha1:%s" % (len(new_sub), sha1(new_sub)),
        }
        entries = self.base_manifest(folder="game", **{
            "resource/url": self.nginx.url("res"),
            "resource/list": "keep.vro\nstale.vro\nquick.pak\nsub\\new.bin",
            "resource/removelist": "old.vro\nnever-there.vro",
        })
        entries.update({"Zan_Carvester/resource/files/" + name: items for name, items in files.items()})
        self.serve_manifest(entries)
        self.store_public_pin({"vendor": "Movra", "Zan_Carvester/version": "3", "Zan_Carvester/old": "1"})

        code, err = self.run_launcher("open:%2Ftmp%2Fa%20b%2Cc.vro")
        self.assertEqual(code, 0, err)
        self.assertEqual(sha1sum(os.path.join(game, "keep.vro")), sha1(new_keep))
        self.assertEqual(os.stat(os.path.join(game, "keep.vro")).st_ino, keep_inode, "a current file stays")
        self.assertEqual(sha1sum(os.path.join(game, "stale.vro")), sha1(new_stale))
        self.assertEqual(read(os.path.join(game, "quick.pak")), quick, "the right size is enough here")
        self.assertEqual(sha1sum(os.path.join(game, "sub", "new.bin")), sha1(new_sub))
        self.assertFalse(os.path.exists(os.path.join(game, "old.vro")))
        self.assertEqual(sorted(os.listdir(game)), ["keep.vro", "quick.pak", "stale.vro", "sub"],
                         "no temporary or backup file stays")
        downloads = [path for path in self.requests() if "/res/" in path]
        self.assertEqual(sorted(set(downloads)), ["/files/res/stale.vro", "/files/res/sub/new.gz"])

        self.assertEqual(self.public_pin(), entries, "public.pin holds exactly the manifest")
        handed = dict(entries)
        handed["Zan_Carvester/openfiles"] = "/tmp/a b,c.vro"
        self.assertHandedOff(handed)

    def test_a_second_run_downloads_nothing_and_starts_at_once(self):
        data = os.urandom(5000)
        self.serve("res/a.bin", data)
        entries = self.base_manifest(**{"resource/url": self.nginx.url("res/"), "resource/list": "a.bin",
                                        "resource/files/a.bin": "size:5000;sha1:" + sha1(data)})
        self.serve_manifest(entries)
        self.assertEqual(self.run_launcher()[0], 0)
        self.assertHandedOff(entries)
        os.remove(os.path.join(self.folder, "handoff-record.txt"))
        before = len(self.requests())
        code, err = self.run_launcher()
        self.assertEqual(code, 0, err)
        self.assertHandedOff(entries)
        self.assertEqual([path for path in self.requests()[before:] if "/res/" in path], [],
                         "only the manifest was asked for")

    def test_without_a_server_the_stored_public_pin_serves(self):
        data = b"resource"
        write(os.path.join(self.folder, "a.bin"), data)
        entries = self.base_manifest(**{"resource/list": "a.bin",
                                        "resource/files/a.bin": "size:8;sha1:" + sha1(data)})
        self.store_public_pin(entries)
        stored = read(os.path.join(self.folder, "public.pin"))
        code, err = self.run_launcher("open:x.vro", servers="http://127.0.0.1:1/pin/?app=%s&lcid=%u")
        self.assertEqual(code, 0, err)
        handed = dict(entries)
        handed["Zan_Carvester/openfiles"] = "x.vro"
        self.assertHandedOff(handed)
        self.assertEqual(read(os.path.join(self.folder, "public.pin")), stored)

    def test_without_a_server_or_public_pin_the_launcher_ends(self):
        code, err = self.run_launcher(servers="http://127.0.0.1:1/pin/?app=%s&lcid=%u")
        self.assertEqual(code, 1)
        self.assertIn(WRONG_CONFIGURATION, err)
        self.assertIsNone(self.record(timeout=0.5))

    def test_a_running_program_stops_a_resource_update(self):
        write(os.path.join(self.folder, "a.bin"), b"old")
        self.serve("res/a.bin", b"new")
        self.serve_manifest(self.base_manifest(**{"resource/url": self.nginx.url("res"), "resource/list": "a.bin",
                                                  "resource/files/a.bin": "size:3;sha1:" + sha1(b"new")}))
        self.hold_lock("Movra_Mutex_Zan_Carvester")
        code, err = self.run_launcher()
        self.assertEqual(code, 1)
        self.assertIn(RESOURCES_NEED_UPDATE, err)
        self.assertEqual(read(os.path.join(self.folder, "a.bin")), b"old")
        self.assertIsNone(self.record(timeout=0.5))

    def test_a_file_another_program_holds_is_left_alone(self):
        target = os.path.join(self.folder, "a.bin")
        write(target, b"old")
        self.serve("res/a.bin", b"new")
        self.serve_manifest(self.base_manifest(**{"resource/url": self.nginx.url("res"), "resource/list": "a.bin",
                                                  "resource/files/a.bin": "size:3;sha1:" + sha1(b"new")}))
        held = os.open(target, os.O_RDONLY)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_EX)
        code, err = self.run_launcher()
        self.assertEqual(code, 1)
        self.assertIn("错误：文件 %s 正在使用中，请关闭其他程序。\nError : The file is being used by another process."
                      % target, err)
        self.assertIn("Error : The program can't update file.", err)
        self.assertEqual(read(target), b"old")
        self.assertEqual(sorted(os.listdir(self.folder)), ["Launcher", "Zan_Carvester", "a.bin", "public.pin"])
        self.assertIsNone(self.record(timeout=0))

    def test_only_one_launcher_at_a_time(self):
        self.hold_lock("Movra_Mutex_Launcher")
        code, err = self.run_launcher()
        self.assertEqual(code, 1)
        self.assertIn("Error: Please wait for a while!", err)

    def test_a_launcher_with_a_file_to_open_waits_for_the_running_one(self):
        self.serve_manifest(self.base_manifest())
        other = self.hold_lock("Movra_Mutex_Launcher")
        waiting = self.start_launcher("open:%2Ftmp%2Fwaits.vro", log=os.path.join(self.top, "log"))
        time.sleep(1.5)
        self.assertIsNone(waiting.poll(), "it waits while the other one runs")
        fcntl.flock(other, fcntl.LOCK_UN)  # the other launcher ends
        self.assertEqual(waiting.wait(30), 0, read(os.path.join(self.top, "log")).decode())
        handed = self.base_manifest(openfiles="/tmp/waits.vro")
        self.assertHandedOff(handed)
        self.assertNotIn(LAUNCHER_BUSY, read(os.path.join(self.top, "log")).decode())

    def test_a_newer_program_is_offered_until_it_is_installed(self):
        opened = os.path.join(self.top, "opened")
        write(os.path.join(self.fake_bin, "xdg-open"), b'#!/bin/sh\nprintf "%%s" "$1" > %s\n' % opened.encode(),
              mode=0o755)
        self.store_public_pin({"vendor": "Movra", "Zan_Carvester/version": "2"})
        entries = self.base_manifest(**{"download/notice": "Version 3 is out.",
                                        "download/url": "https://example.com/zan\nhttps://mirror",
                                        "manualdownload": "1"})
        self.serve_manifest(entries)
        for start in ("first", "second"):
            with self.subTest(start):
                code, err = self.run_launcher()
                self.assertEqual(code, 0, err)
                self.assertIn("Version 3 is out.", err)
                deadline = time.monotonic() + 10
                while not os.path.exists(opened) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(read(opened), b"https://example.com/zan")
                os.remove(opened)
                self.assertIsNone(self.record(timeout=0.5))
                stored = dict(entries, **{"Zan_Carvester/version": "2"})
                self.assertEqual(self.public_pin(), stored, "public.pin keeps the installed version")
        # Once the installation says it holds version 3, the program starts.
        self.store_public_pin(entries)
        code, err = self.run_launcher()
        self.assertEqual(code, 0, err)
        self.assertNotIn("Version 3 is out.", err)
        self.assertHandedOff(entries)


class SelfUpdate(Installation):

    def test_the_whole_chain_ends_in_a_normal_start(self):
        # A new launcher that works and differs: the same program with bytes
        # after its end, which the system does not load.
        new = read(LAUNCHER) + b"\0new launcher\0"
        self.serve("launcher/NewLauncher.z", new)
        entries = self.base_manifest()
        entries["launcher/hash"] = sha1(new)
        entries["launcher/url"] = self.nginx.url("launcher/missing.z") + "\n" + self.nginx.url("launcher/NewLauncher.z")
        self.serve_manifest(entries)
        os.chmod(self.launcher, 0o750)

        code, err = self.run_launcher("open:%2Fsrv%2Fa%2Cb.vro")
        self.assertEqual(code, 0, err)
        handed = dict(entries)
        handed["Zan_Carvester/openfiles"] = "/srv/a,b.vro"
        self.assertHandedOff(handed, timeout=40)
        self.assertEqual(sha1sum(self.launcher), sha1(new))
        self.assertEqual(stat.S_IMODE(os.stat(self.launcher).st_mode), 0o750,
                         "the new launcher keeps the installed one's mode")
        deadline = time.monotonic() + 10
        while os.path.exists(os.path.join(self.folder, "NewLauncher.dat")) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["Launcher", "Zan_Carvester", "handoff-record.txt", "public.pin"])
        self.assertIn("/files/launcher/missing.z", self.requests(), "the first address was tried")

    def test_a_launcher_that_is_not_the_named_one_is_not_installed(self):
        self.serve("launcher/Wrong.z", read(LAUNCHER) + b"\0tampered\0")
        entries = self.base_manifest()
        entries["launcher/hash"] = sha1(b"something else")
        entries["launcher/url"] = self.nginx.url("launcher/Wrong.z")
        self.serve_manifest(entries)
        before = snapshot(self.folder)
        code, err = self.run_launcher()
        self.assertEqual(code, 1)
        self.assertIn(CANNOT_UNCOMPRESS, err)
        after = snapshot(self.folder)
        after.pop("public.pin")
        self.assertEqual(after, before)


    def test_the_lock_passes_through_the_stages(self):
        """A launcher reading the old launcher file makes the second stage
        wait for it: the stage keeps running, the old file unchanged, while
        the reader holds it, and goes on only once it lets go. Another
        launcher started meanwhile with a file to open waits for the whole
        self-update, then opens its file: the new launcher is fetched once,
        and nobody is told to wait or of an error."""
        new = read(LAUNCHER) + b"\0new launcher\0"
        self.serve("launcher/NewLauncher.z", new)
        entries = self.base_manifest()
        entries["launcher/hash"] = sha1(new)
        entries["launcher/url"] = self.nginx.url("launcher/NewLauncher.z")
        self.serve_manifest(entries)
        reader = os.open(self.launcher, os.O_RDONLY)
        self.addCleanup(os.close, reader)
        fcntl.flock(reader, fcntl.LOCK_SH)  # as a launcher hashing its file holds it

        log = os.path.join(self.top, "log")
        first = self.start_launcher("open:%2Fsrv%2Ffirst.vro", log=log)
        self.assertEqual(first.wait(60), 0, read(log).decode())
        self.assertTrue(wait_for_text(log, "is held by another program; waiting for it to let go"), read(log).decode())
        downloaded = os.path.join(self.folder, "NewLauncher.dat")
        stages = [pid for pid in self.launchers_running() if os.readlink("/proc/%d/exe" % pid) == downloaded]
        self.assertEqual(len(stages), 1, "the second stage runs")
        second = self.start_launcher("open:%2Fsrv%2Fsecond.vro", log=log)
        self.assertTrue(wait_for_text(log, "another launcher runs; waiting for it"), read(log).decode())
        self.assertTrue(os.path.exists("/proc/%d" % stages[0]), "the second stage still waits")
        self.assertEqual(sha1sum(self.launcher), self.launcher_sha1, "the old launcher stays while it is held")
        self.assertIsNone(self.record(timeout=0), "nothing was started meanwhile")
        fcntl.flock(reader, fcntl.LOCK_UN)
        self.assertEqual(second.wait(60), 0, read(log).decode())

        opened = []
        for name in ("handoff-record.txt", "handoff-record-2.txt"):
            record = self.record(timeout=40, name=name)
            self.assertIsNotNone(record, read(log).decode())
            opened.append(self.handed_entries(record).get("Zan_Carvester/openfiles"))
        self.assertEqual(sorted(opened), ["/srv/first.vro", "/srv/second.vro"])
        self.assertEqual(sha1sum(self.launcher), sha1(new))
        self.assertEqual([path for path in self.requests(downloads=True) if "/launcher/" in path],
                         ["/files/launcher/NewLauncher.z"])
        text = read(log).decode()
        self.assertNotIn("ERROR", text)
        self.assertNotIn(LAUNCHER_BUSY, text)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "NewLauncher.dat")))

    def test_a_second_stage_that_fails_says_why(self):
        downloaded = os.path.join(self.folder, "NewLauncher.dat")
        shutil.copy2(LAUNCHER, downloaded)
        os.makedirs(os.path.join(self.folder, "a folder"))
        code, err = self.run_launcher("update:" + urllib.parse.quote(os.path.join(self.folder, "a folder"), safe=""),
                                      launcher=downloaded)
        self.assertEqual(code, 1)
        self.assertIn("ERROR : 0002\n\ncannot copy the new launcher: %s is a folder" % os.path.join(self.folder, "a folder"),
                      err)


class StagesOutOfOrder(Installation):
    """Stages of a self-update started out of order: by hand, with or without
    the launcher lock as descriptor 3, or with another file there. Each ends
    within seconds or runs as a normal start, and leaves no launcher behind
    that the next one would wait for."""

    def setUp(self):
        super().setUp()
        self.downloaded = os.path.join(self.folder, "NewLauncher.dat")
        # The manifest names the installed launcher and offers it for
        # download, so a launcher that is not it updates itself to it.
        self.serve("launcher/Launcher.z", read(self.launcher))
        self.entries = self.base_manifest()
        self.entries["launcher/url"] = self.nginx.url("launcher/Launcher.z")
        self.serve_manifest(self.entries)
        self.addCleanup(self.stop_launchers)

    def pass_descriptor(self, passed):
        """A descriptor to hand on as descriptor 3: "lock" (the launcher lock,
        held through it), "other" (a file that is not the lock) or None."""
        if passed is None:
            return None
        name = "Movra_Mutex_Launcher.lock" if passed == "lock" else "other-file"
        fd = os.open(os.path.join(self.runtime if passed == "lock" else self.top, name), os.O_RDWR | os.O_CREAT, 0o600)
        if passed == "lock":
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        high = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)  # never 3 itself, which dup2 would leave as it is
        os.close(fd)
        return high

    def run_with_descriptor(self, launcher, args, passed, log, timeout=30, prefix=(), env=None):
        """Runs launcher with args and descriptor 3 as pass_descriptor says
        (after prefix, a command that ends by running it); its exit code, or
        None when it did not end within timeout."""
        fd = self.pass_descriptor(passed)
        with open(log, "a") as out:
            process = subprocess.Popen(
                [*prefix, launcher, *args], env=self.environment(env=env), stdout=out, stderr=out, cwd=self.top,
                close_fds=fd is None, preexec_fn=None if fd is None else (lambda: os.dup2(fd, 3)))
        if fd is not None:
            os.close(fd)  # the launcher alone holds what it was handed
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        try:
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def fresh_launchers(self, downloaded):
        """The installed launcher as built and the downloaded one as given,
        no launcher running from either (one that a case left running is
        ended, so the next case starts afresh)."""
        self.stop_launchers()
        for path in (self.launcher, self.downloaded):
            if os.path.exists(path):
                os.remove(path)  # running files are replaced, not written
        shutil.copy2(LAUNCHER, self.launcher)
        write(self.downloaded, downloaded, mode=0o755)

    def wait_until_no_launcher_runs(self, timeout=10):
        deadline = time.monotonic() + timeout
        while self.launchers_running() and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.launchers_running()

    def test_each_start_ends_or_runs_as_a_normal_one(self):
        stale = read(LAUNCHER) + b"\0a stale launcher\0"
        opened = os.path.join(self.top, "a file.vro")
        write(opened, b"to open")
        quoted = urllib.parse.quote(opened, safe="")

        def q(path):
            return urllib.parse.quote(path, safe="")

        launcher, downloaded = self.launcher, self.downloaded
        cases = [
            ("the downloaded launcher started by hand with a file", downloaded, [opened], None, "alone"),
            ("the downloaded launcher given update: for itself and the lock", downloaded,
             ["update:%s,open:%s" % (q(downloaded), quoted)], "lock", "alone"),
            ("the downloaded launcher given another file as descriptor 3", downloaded, ["open:" + quoted], "other",
             "alone"),
            ("a second stage started by hand", downloaded, ["update:%s,open:%s" % (q(launcher), quoted)], None,
             "opened"),
            ("a third stage started by hand", launcher, ["del:%s,open:%s" % (q(downloaded), quoted)], None, "opened"),
            ("a third stage with another file as descriptor 3", launcher,
             ["del:%s,open:%s" % (q(downloaded), quoted)], "other", "opened"),
            ("a launcher handed the lock, with a file to open", launcher, ["open:" + quoted], "lock", "opened"),
        ]
        for what, program, args, passed, outcome in cases:
            with self.subTest(what):
                self.fresh_launchers(stale)
                for name in glob.glob(os.path.join(self.folder, "handoff-record*")):
                    os.remove(name)
                first_request = len(self.requests())
                log = os.path.join(self.top, "log " + what)
                code = self.run_with_descriptor(program, args, passed, log)
                text = read(log).decode(errors="replace")
                self.assertEqual(self.wait_until_no_launcher_runs(), [], "a launcher was left running:\n" + text)
                if outcome == "alone":
                    self.assertEqual(code, 1, text)
                    self.assertIn(DOWNLOADED_LAUNCHER_ALONE, text)
                    self.assertIsNone(self.record(timeout=0))
                    self.assertEqual(self.requests()[first_request:], [], "nothing was asked for")
                    self.assertEqual(read(self.downloaded), stale)
                else:
                    self.assertEqual(code, 0, text)
                    record = self.record(timeout=30)
                    self.assertIsNotNone(record, text)
                    self.assertEqual(self.handed_entries(record).get("Zan_Carvester/openfiles"), opened)
                    self.assertFalse(os.path.exists(self.downloaded), "the downloaded launcher is gone")
                self.assertEqual(sha1sum(self.launcher), self.launcher_sha1, "the launcher is the named one")
                # The next launcher with a file to open is not held up.
                for name in glob.glob(os.path.join(self.folder, "handoff-record*")):
                    os.remove(name)
                code, err = self.run_launcher("open:%2Fsrv%2Fnext.vro", timeout=30)
                self.assertEqual(code, 0, err)
                self.assertEqual(self.handed_entries(self.record()).get("Zan_Carvester/openfiles"), "/srv/next.vro")

    def test_the_waits_of_a_stage_share_one_deadline(self):
        """A stage that waits first for the launcher lock and then for its
        file gives up when the one deadline of its start has passed, not a
        whole wait after the lock came free."""
        if os.geteuid() != 0 or subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
            self.skipTest("needs root and mount namespaces to keep a file from being deleted")
        wait, hold = 8.0, 6.0
        launcher, downloaded = self.launcher, self.downloaded
        quoted = urllib.parse.quote("/srv/a.vro", safe="")
        other = os.path.join(self.top, "mounted")
        write(other, b"mounted over the downloaded launcher")
        # The downloaded launcher as a mount point, which cannot be deleted:
        # the third stage keeps trying.
        mounted = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh", other, downloaded]
        cases = [
            ("the third stage: the lock, then deleting the downloaded launcher", launcher,
             ["del:%s,open:%s" % (urllib.parse.quote(downloaded, safe=""), quoted)], mounted, 0,
             "cannot delete " + downloaded),
            ("the second stage: the lock, then the old launcher another program holds", downloaded,
             ["update:%s,open:%s" % (urllib.parse.quote(launcher, safe=""), quoted)], (), 1,
             "ERROR : 0001\n\ncannot replace the old launcher: %s stayed in use by another program" % launcher),
        ]
        for what, program, args, prefix, expected_code, expected_text in cases:
            with self.subTest(what):
                self.fresh_launchers(read(LAUNCHER))
                reader = os.open(self.launcher, os.O_RDONLY)
                fcntl.flock(reader, fcntl.LOCK_SH)
                other_launcher = self.hold_lock("Movra_Mutex_Launcher")
                threading.Timer(hold, fcntl.flock, (other_launcher, fcntl.LOCK_UN)).start()
                log = os.path.join(self.top, "log " + what)
                begin = time.monotonic()
                code = self.run_with_descriptor(program, args, None, log, timeout=60, prefix=prefix,
                                                env={"ZAN_LAUNCHER_WAIT_MS": str(int(wait * 1000))})
                took = time.monotonic() - begin
                os.close(reader)
                text = read(log).decode(errors="replace")
                # The deadline, and the start's own work after it; a second
                # whole wait after the lock came free would end at hold + wait.
                self.assertGreaterEqual(took, wait - 0.5, text)
                self.assertLess(took, hold + wait - 2, text)
                self.assertEqual(code, expected_code, text)
                self.assertIn(expected_text, text)


class WhatTheLauncherSays(Installation):
    """What the launcher says when it refuses something, and what it hands to
    the desktop."""

    def test_a_refused_manifest_says_which_field_and_why(self):
        silent = "http://127.0.0.1:1/pin/?app=%s&lcid=%u"
        resource = {"Zan_Carvester/resource/url": self.nginx.url("res"), "Zan_Carvester/resource/list": "a.bin"}
        cases = {
            "vendor": ({"vendor": "Acme"}, None, 'vendor "Acme" is not "Movra"'),
            "program outside": ({"Zan_Carvester/executable": "../../bin/sh"}, None,
                                '/executable "../../bin/sh": the name "../../bin/sh" leads out of its folder'),
            "program that is the launcher": ({"Zan_Carvester/executable": "Launcher"}, None,
                                             "/executable %s is the launcher itself" % self.launcher),
            "folder": ({"Zan_Carvester/folder": "C:\\Windows"}, None,
                       '/folder "C:\\Windows": the name "C:\\Windows" starts with a drive'),
            "remove entry": ({"Zan_Carvester/resource/removelist": "sub/../../outside.txt"}, None,
                             '/resource/removelist "sub/../../outside.txt": the name "sub/../../outside.txt" leads out of '
                             'its folder'),
            "size": ({**resource, "Zan_Carvester/resource/files/a.bin": "size:3abc"}, None,
                     'the size of "a.bin" is not a 32-bit unsigned decimal: "3abc"'),
            "digest": ({**resource, "Zan_Carvester/resource/files/a.bin": "sha1:xyz"}, None,
                       'the SHA-1 of "a.bin" is not 40 hexadecimal digits: "xyz"'),
            "launcher digest": ({"launcher/hash": "12zz"}, None, "the launcher's /hash is not 40 hexadecimal digits: "
                                                                 '"12zz"'),
            "no server, no public.pin": (None, None, "no update server answered, and there is no public.pin to go on "
                                                     "with (it is missing or not an option file)"),
            "no server, a refused public.pin": (None, {"vendor": "Acme"}, 'no update server answered, and public.pin '
                                                                          'is refused: vendor "Acme" is not "Movra"'),
        }
        for what, (changes, stored, reason) in cases.items():
            with self.subTest(what):
                pin = os.path.join(self.folder, "public.pin")
                if os.path.exists(pin):
                    os.remove(pin)
                if stored is not None:
                    self.store_public_pin(stored)
                if changes is not None:
                    entries = self.base_manifest()
                    entries.update(changes)
                    self.serve_manifest(entries)
                before = snapshot(self.folder)
                code, err = self.run_launcher(servers=None if changes is not None else silent)
                self.assertEqual(code, 1, err)
                self.assertIn(WRONG_CONFIGURATION + "\n\n" + reason + "\n", err + "\n")
                self.assertEqual(snapshot(self.folder), before)
                self.assertIsNone(self.record(timeout=0))

    def test_only_web_pages_go_to_the_desktop(self):
        opened = os.path.join(self.top, "opened")
        write(os.path.join(self.fake_bin, "xdg-open"),
              b'#!/bin/sh\nprintf "%%s\\n" "$*" >> %s\n' % opened.encode(), mode=0o755)
        self.store_public_pin({"vendor": "Movra", "Zan_Carvester/version": "2"})
        refused = {
            "a desktop file": ("file:///usr/share/applications/evil.desktop", "is not an http or https address"),
            "a bare path": ("/usr/share/applications/evil.desktop", "is not an http or https address"),
            "a share": ("smb://host/share", "is not an http or https address"),
            "a script": ("javascript:alert(1)", "is not an http or https address"),
            "no host": ("https:///etc/passwd", "names no host"),
            "a blank": ("https://exa mple.com/", "holds a blank or a control character"),
            "a control character": ("https://example.com/\x1b[2J", "holds a blank or a control character"),
        }
        for what, (url, why) in refused.items():
            with self.subTest(what):
                self.serve_manifest(self.base_manifest(**{"download/url": url, "manualdownload": "1",
                                                          "download/notice": "Version 3 is out."}))
                before = snapshot(self.folder)
                code, err = self.run_launcher()
                self.assertEqual(code, 1, err)
                shown = url.replace("\x1b", "\\x1B")
                self.assertIn('%s\n\n/download/url "%s" %s: only web pages are opened' % (WRONG_CONFIGURATION, shown,
                                                                                          why), err)
                self.assertNotIn("Version 3 is out.", err)
                self.assertEqual(snapshot(self.folder), before, "the refused manifest changed nothing")
        # A web page is handed on, and the opener finds only that one.
        self.serve_manifest(self.base_manifest(**{"download/url": "HTTPS://example.com/zan?v=3", "manualdownload": "1"}))
        code, err = self.run_launcher()
        self.assertEqual(code, 0, err)
        self.assertTrue(wait_for_text(opened, "HTTPS://example.com/zan?v=3\n", timeout=10))
        self.assertEqual(read(opened), b"HTTPS://example.com/zan?v=3\n")

    def test_a_runtime_folder_another_user_owns_is_named(self):
        """Without XDG_RUNTIME_DIR the launcher meets the others in
        /tmp/movra-<uid>; one that another user made first, as a folder or as
        a link, is named with its owner at every start."""
        if os.geteuid() != 0:
            self.skipTest("needs root to act as two users")
        ours, theirs = 60021, 60022
        planted = "/tmp/movra-%d" % ours

        def clear():
            for path in (planted, "/tmp/runtime-%d" % ours):
                if os.path.islink(path) or os.path.isfile(path):
                    os.remove(path)
                elif os.path.isdir(path):
                    shutil.rmtree(path)
        clear()
        self.addCleanup(clear)
        os.chmod(self.top, 0o755)
        home = os.path.join(self.top, "home")
        os.makedirs(home)
        for path in (self.folder, self.tmp, home):
            os.chown(path, ours, ours)
        theirs_folder = os.path.join(self.top, "theirs")
        os.makedirs(theirs_folder, mode=0o700)
        os.chown(theirs_folder, theirs, theirs)
        self.serve_manifest(self.base_manifest())
        environment = self.environment()
        environment.pop("XDG_RUNTIME_DIR")
        environment["HOME"] = home

        def as_folder():
            os.mkdir(planted, 0o700)
            os.chown(planted, theirs, theirs)

        def as_link():
            os.symlink(theirs_folder, planted)
            os.lchown(planted, theirs, theirs)
        cases = {"a folder": (as_folder, "%s belongs to another user (uid %d)" % (planted, theirs)),
                 "a link": (as_link, "%s is a symbolic link made by another user (uid %d)" % (planted, theirs))}
        for what, (plant, why) in cases.items():
            with self.subTest(what):
                clear()
                plant()
                for start in range(2):
                    result = subprocess.run([self.launcher], env=environment, capture_output=True, text=True,
                                            timeout=30, cwd=home, user=ours, group=ours, extra_groups=[])
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn("Error: The runtime folder cannot be used: %s\nSet XDG_RUNTIME_DIR to a folder of "
                                  "your own that only you may enter." % why, result.stderr)
                    self.assertNotIn(LAUNCHER_BUSY, result.stderr)
                    self.assertIsNone(self.record(timeout=0))


class HostileManifests(Installation):
    """Manifests that must change nothing outside the program folder, and
    nothing at all where they are refused."""

    def outside_file(self):
        path = os.path.join(self.top, "outside.txt")
        write(path, b"not yours")
        return path

    def state(self):
        """The installation and the file beside it."""
        files = snapshot(self.folder)
        files["outside.txt"] = sha1(read(os.path.join(self.top, "outside.txt")))
        return files

    def test_refused_manifests_change_nothing(self):
        outside = self.outside_file()
        write(os.path.join(self.folder, "a.bin"), b"old")
        self.store_public_pin({"vendor": "Movra", "Zan_Carvester/version": "3"})
        res = {"resource/url": self.nginx.url("res")}
        cases = {
            "escaping resource": {**res, "resource/list": "..\\outside.txt",
                                  "resource/files/..\\outside.txt": "size:3"},
            "absolute remove entry": {"resource/removelist": outside},
            "remove entry going up": {"resource/removelist": "a.bin\nsub/../../outside.txt"},
            "escaping program": {"executable": "../../bin/sh"},
            "drive folder": {"folder": "C:\\Windows"},
            "digest that is none": {**res, "resource/list": "a.bin", "resource/files/a.bin": "sha1:xyz"},
        }
        for size in ("99999999999", "4294967296", "-1", "3abc", "", "0x10"):
            cases["size " + repr(size)] = {**res, "resource/list": "a.bin", "resource/files/a.bin": "size:" + size}
        self.serve("res/a.bin", b"new")
        for what, product in cases.items():
            with self.subTest(what):
                self.serve_manifest(self.base_manifest(**product))
                before = self.state()
                code, err = self.run_launcher()
                self.assertEqual(code, 1, what)
                self.assertIn(WRONG_CONFIGURATION, err, what)
                self.assertEqual(self.state(), before, what)
        self.assertFalse([path for path in self.requests() if "/res/" in path], "nothing was downloaded")

    def test_a_program_that_is_the_launcher_is_not_started(self):
        self.store_public_pin({"vendor": "Movra", "Zan_Carvester/version": "3"})
        os.symlink("Launcher", os.path.join(self.folder, "link"))
        os.link(self.launcher, os.path.join(self.folder, "second name"))
        self.addCleanup(self.stop_launchers)
        for executable in ("Launcher", "link", "second name"):
            with self.subTest(executable):
                self.serve_manifest(self.base_manifest(executable=executable))
                before = snapshot(self.folder)
                code, err = self.run_launcher(timeout=30)
                self.assertEqual(code, 1, err)
                self.assertIn(WRONG_CONFIGURATION, err)
                time.sleep(0.5)
                self.assertEqual(self.launchers_running(), [], "no launcher was started")
                self.assertEqual(snapshot(self.folder), before)

    def test_stage_command_lines_touch_only_their_files(self):
        write(os.path.join(self.folder, "a.bin"), b"mine")
        entries = self.base_manifest()
        self.serve_manifest(entries)
        for key in ("del", "update"):
            with self.subTest(key):
                code, err = self.run_launcher("%s:%s" % (key, urllib.parse.quote(os.path.join(self.folder, "a.bin"),
                                                                                 safe="")))
                self.assertEqual(code, 0, err)
                self.assertEqual(read(os.path.join(self.folder, "a.bin")), b"mine")
                self.assertHandedOff(entries)
                os.remove(os.path.join(self.folder, "handoff-record.txt"))

    def test_downloads_that_are_not_the_named_files(self):
        write(os.path.join(self.folder, "a.bin"), b"old")
        bomb = zlib.compress(bytes(64 << 20), 9)  # 64 MiB of zeros in about 64 KiB
        write(os.path.join(self.served, "res", "bomb.z"), bomb)
        self.serve("res/other.bin", b"not the named data")
        write(os.path.join(self.served, "res", "plain.bin"), b"not compressed at all")
        target = os.path.join(self.folder, "a.bin")
        cases = {
            "wrong digest": ("other.bin", "size:18;sha1:" + sha1(b"named data, eighteen"),
                             "%s: its SHA-1 is %s, the manifest names %s" % (
                                 target, sha1(b"not the named data").upper(), sha1(b"named data, eighteen").upper())),
            "wrong size": ("other.bin", "size:5", target + ": the download inflates to more than 5 bytes"),
            "smaller than named": ("other.bin", "size:50", target + ": the file has 18 bytes, the manifest names 50"),
            "far larger than named": ("bomb.z", "size:100", target + ": the download inflates to more than 100 bytes"),
            "not compressed": ("plain.bin", "size:21", target + ": the download is not zlib or gzip data"),
        }
        for what, (remote, items, reason) in cases.items():
            with self.subTest(what):
                self.serve_manifest(self.base_manifest(**{"resource/url": self.nginx.url("res"),
                                                          "resource/list": "a.bin",
                                                          "resource/files/a.bin": "remote:%s;%s" % (remote, items)}))
                before = time.monotonic()
                code, err = self.run_launcher()
                self.assertEqual(code, 1, what)
                self.assertIn(CANNOT_UNCOMPRESS + "\n\n" + reason, err, what)
                self.assertLess(time.monotonic() - before, 20, what)
                self.assertEqual(read(os.path.join(self.folder, "a.bin")), b"old", what)
                self.assertEqual(sorted(os.listdir(self.folder)), ["Launcher", "Zan_Carvester", "a.bin", "public.pin"])
                self.assertIsNone(self.record(timeout=0))

    def test_a_missing_download_ends_with_the_download_message(self):
        write(os.path.join(self.folder, "a.bin"), b"old")
        self.serve_manifest(self.base_manifest(**{"resource/url": self.nginx.url("res"), "resource/list": "a.bin",
                                                  "resource/files/a.bin": "remote:nowhere.z;size:3"}))
        code, err = self.run_launcher()
        self.assertEqual(code, 1)
        self.assertIn(CANNOT_DOWNLOAD + "\n\n" + self.nginx.url("res/nowhere.z") + ": ", err)
        self.assertEqual(read(os.path.join(self.folder, "a.bin")), b"old")


# The in-use mark of the programs' replacement files: a shared lock of the
# open file description on one byte far past any file's end.
MARK_OFFSET = 1 << 62
CANNOT_WRITE_CONFIGURATION = "Error: Can't write application's configuration file!"
CANNOT_UPDATE_FILE = "Error : The program can't update file."


def mark_in_use(path):
    """Opens path and marks it as in use, as a living launcher marks its
    files; the mark lasts while the returned descriptor stays open."""
    fd = os.open(path, os.O_RDONLY)
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_RDLCK, os.SEEK_SET, MARK_OFFSET, 1, 0))
    return fd


def chown_tree(top, uid, gid):
    os.lchown(top, uid, gid)
    for root, folders, files in os.walk(top):
        for name in folders + files:
            os.lchown(os.path.join(root, name), uid, gid)


def become(uid, gid):
    """What a child does before it runs the launcher as that user."""
    def switch():
        os.setgroups([])
        os.setgid(gid)
        os.setuid(uid)
        os.umask(0o002)
    return switch


class UsersInstallation(Installation):
    """An installation that local users share. The tests act as unprivileged
    users (uids 60011 and 60012, both in group 60010) and as root, so they
    need root."""

    ALICE = (60011, 60010)
    BOB = (60012, 60010)

    def setUp(self):
        if os.getuid() != 0:
            self.skipTest("needs root to act as two users")
        super().setUp()
        os.chmod(self.top, 0o755)

    def user_folder(self, user, kind):
        """The user's "home", "runtime" (private) or "tmp" folder."""
        uid, gid = user
        folder = os.path.join(self.top, "%s-%d" % (kind, uid))
        if not os.path.isdir(folder):
            os.makedirs(folder, mode=0o700 if kind == "runtime" else 0o755)
            os.chown(folder, uid, gid)
        return folder

    def home(self, user):
        return self.user_folder(user, "home")

    def user_environment(self, user, servers):
        environment = self.environment(servers)
        environment.update({"HOME": self.home(user), "XDG_RUNTIME_DIR": self.user_folder(user, "runtime"),
                            "TMPDIR": self.user_folder(user, "tmp")})
        return environment

    def run_as(self, user, *args, servers=None, timeout=60):
        result = subprocess.run([self.launcher, *args], env=self.user_environment(user, servers),
                                capture_output=True, text=True, timeout=timeout, cwd=self.top,
                                preexec_fn=become(*user))
        return result.returncode, result.stderr

    def start_as(self, user, *args, log, servers=None, launcher=None):
        with open(log, "a") as out:
            process = subprocess.Popen([launcher or self.launcher, *args], env=self.user_environment(user, servers),
                                       stdout=out, stderr=out, cwd=self.top, preexec_fn=become(*user))
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def assertHandedOffAs(self, user, expected_entries):
        """assertHandedOff for a launcher the user ran, in their runtime folder."""
        own, self.runtime = self.runtime, self.user_folder(user, "runtime")
        try:
            self.assertHandedOff(expected_entries)
        finally:
            self.runtime = own

    def resource_manifest(self, names, **product):
        """A manifest whose resources are the served files of their names
        (serve_resource)."""
        entries = self.base_manifest(**{"resource/url": self.nginx.url("res"), "resource/list": "\n".join(names),
                                        **product})
        for name in names:
            remote = os.path.basename(name)
            data = read(os.path.join(self.served, "res", remote + ".data"))
            entries["Zan_Carvester/resource/files/" + name] = "remote:%s;size:%d;sha1:%s" % (remote, len(data),
                                                                                              sha1(data))
        return entries

    def serve_resource(self, name, data):
        self.serve("res/" + name, data)
        write(os.path.join(self.served, "res", name + ".data"), data)


class Confinement(UsersInstallation):
    """Nothing is written, read or removed through a symbolic link that
    another user planted in the installation."""

    def test_links_another_user_planted_lead_nowhere(self):
        alice, bob = self.ALICE, self.BOB
        home = self.home(alice)
        write(os.path.join(home, ".profile"), b"alice's profile")
        write(os.path.join(home, "docs", "c.txt"), b"alice's letter")
        write(os.path.join(home, "docs", ".b.bin.abcdefgh.tmp"), b"alice's file of a leftover's name")
        chown_tree(home, *alice)
        os.chmod(home, 0o700)
        shared = os.path.join(self.folder, "shared")
        os.makedirs(shared)
        chown_tree(self.folder, *alice)
        os.chmod(shared, 0o777)  # a mods folder every user may write
        # Bob's links, into Alice's home.
        for link, target in (("a.bin", os.path.join(home, ".profile")), ("dir", os.path.join(home, "docs"))):
            os.symlink(target, os.path.join(shared, link))
            os.lchown(os.path.join(shared, link), *bob)
        before = snapshot(home)

        self.serve_resource("a.bin", b"the resource a.bin")
        entries = self.resource_manifest(["shared/a.bin"], **{"resource/removelist": "shared/dir/c.txt"})
        self.serve_manifest(entries)
        code, err = self.run_as(alice)
        self.assertEqual(code, 0, err)
        self.assertHandedOffAs(alice, entries)
        self.assertFalse(os.path.islink(os.path.join(shared, "a.bin")), "the link was replaced by the file")
        self.assertEqual(read(os.path.join(shared, "a.bin")), b"the resource a.bin")
        self.assertEqual(snapshot(home), before)

        # A file beneath the linked folder cannot be put in place: it fails
        # and says why, and nothing is created or removed there.
        self.serve_resource("b.bin", b"the resource b.bin")
        self.serve_manifest(self.resource_manifest(["shared/dir/b.bin"]))
        code, err = self.run_as(alice)
        self.assertEqual(code, 1, err)
        self.assertIn(CANNOT_UPDATE_FILE + "\n\n", err)
        self.assertIn("%s is a symbolic link" % os.path.join(shared, "dir"), err)
        self.assertEqual(snapshot(home), before)

    def test_root_in_a_folder_a_user_owns_writes_nothing_through_links(self):
        user = self.ALICE
        secret = os.path.join(self.top, "root-only")
        write(os.path.join(secret, "secret.bin"), b"root's secret", mode=0o600)
        write(os.path.join(secret, "config"), b"root's configuration", mode=0o600)
        os.chmod(secret, 0o700)
        chown_tree(self.folder, *user)
        for link, target in (("a.bin", "secret.bin"), ("public.pin", "config"), ("dir", "")):
            os.symlink(os.path.join(secret, target), os.path.join(self.folder, link))
            os.lchown(os.path.join(self.folder, link), *user)
        before = snapshot(secret)

        self.serve_resource("a.bin", b"the resource a.bin")
        entries = self.resource_manifest(["a.bin"], **{"resource/removelist": "dir/secret.bin"})
        self.serve_manifest(entries)
        code, err = self.run_launcher()
        self.assertEqual(code, 0, err)
        self.assertHandedOff(entries)
        self.assertEqual(snapshot(secret), before)
        for name in ("a.bin", "public.pin"):
            self.assertFalse(os.path.islink(os.path.join(self.folder, name)), name)
        self.assertEqual(read(os.path.join(self.folder, "a.bin")), b"the resource a.bin")
        self.assertEqual(self.public_pin(), entries)

    def test_a_remove_entry_that_cannot_be_removed_says_why(self):
        alice = self.ALICE
        chown_tree(self.folder, *alice)
        write(os.path.join(self.folder, "locked", "x.bin"), b"root's")  # a folder Alice may not change
        entries = self.base_manifest(**{"resource/removelist": "locked/x.bin"})
        self.serve_manifest(entries)
        code, err = self.run_as(alice)
        self.assertEqual(code, 1, err)
        self.assertIn(RESOURCES_NEED_UPDATE + "\n\ncannot remove %s: permission denied"
                      % os.path.join(self.folder, "locked", "x.bin"), err)
        self.assertIsNone(self.record(timeout=0.5))


class TwoUsers(UsersInstallation):
    """Two users who share one installation (a folder their group may write),
    each with a lock of their own, and root running the launcher in a folder
    that a user owns: what the other one does in the folder never makes a
    self-update write, or change, anything outside it."""

    # What the other user runs beside a self-update: it waits for the copy of
    # the new launcher (".Launcher.<8>.tmp") to appear and renames a link to
    # the runner's private file over it at once.
    LINK_OVER_THE_COPY = r"""
import os, re, sys, time
folder, target, timeout = sys.argv[1], sys.argv[2], float(sys.argv[3])
copy = re.compile(r"^\.Launcher\.[A-Za-z0-9]{8}\.tmp$")
link = os.path.join(folder, ".planted")
os.symlink(target, link)
deadline = time.monotonic() + timeout
while time.monotonic() < deadline:
    for name in os.listdir(folder):
        if copy.match(name):
            os.rename(link, os.path.join(folder, name))
            print(name, flush=True)
            sys.exit(0)
sys.exit(1)
"""

    def offer_new_launcher(self):
        """Serves a new launcher that works and differs (the same program with
        bytes after its end) and a manifest that names it (self.offer)."""
        new = read(LAUNCHER) + b"\0new launcher\0"
        self.serve("launcher/NewLauncher.z", new)
        self.offer = dict(self.base_manifest(), **{"launcher/hash": sha1(new),
                                                   "launcher/url": self.nginx.url("launcher/NewLauncher.z")})
        self.serve_manifest(self.offer)
        return new

    def fresh_launcher(self):
        """The installed launcher as built, no launcher running, nothing left
        of a case before."""
        self.stop_launchers()
        downloaded = os.path.join(self.folder, "NewLauncher.dat")
        for path in [self.launcher, downloaded] + glob.glob(os.path.join(self.folder, ".*")) + \
                glob.glob(os.path.join(self.folder, "handoff-record*.txt")):
            if os.path.lexists(path):
                os.remove(path)
        shutil.copy2(LAUNCHER, self.launcher)
        return downloaded

    def share(self, owner):
        """The installation belongs to owner, and their group may write it."""
        chown_tree(self.folder, *owner)
        os.chmod(self.folder, 0o2775)

    def private_file(self, runner):
        """A file of the runner (None: root) that nobody else may read, in a
        folder of theirs."""
        folder = os.path.join(self.top, "root-only") if runner is None else self.home(runner)
        path = os.path.join(folder, ".profile")
        write(path, b"the runner's own profile\n", mode=0o600)
        if runner is not None:
            chown_tree(folder, *runner)
        os.chmod(folder, 0o700)
        return path

    def start_stage(self, runner, args, log, launcher=None):
        """Starts the launcher (or launcher) as runner (None: root)."""
        if runner is None:
            return self.start_launcher(*args, log=log, launcher=launcher)
        return self.start_as(runner, *args, log=log, launcher=launcher)

    def assertUntouched(self, path, data, mode, what):
        self.assertFalse(os.path.islink(path), what)
        self.assertEqual(read(path), data, what)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode, what)

    def test_a_self_update_survives_the_other_users_starts(self):
        """Bob's launcher, whose manifest it takes, starts again and again
        while Alice's self-update runs its second stage from
        "NewLauncher.dat", and cleans up what dead launchers left: the file
        her stage runs from stays, and her self-update ends in a normal
        start."""
        alice, bob = self.ALICE, self.BOB
        new = self.offer_new_launcher()
        # Bob's manifest names no launcher digest: his launcher cleans up,
        # keeps public.pin and ends there, with nothing to update.
        write(os.path.join(self.served, "pin", "bob.pin"),
              pinpack.pack(sorted({"vendor": "Movra", "Zan_Carvester/version": "3"}.items()), MANIFEST_KEY))
        bob_servers = self.nginx.url("pin/bob.pin") + "?app=%s&lcid=%u"
        self.share(alice)
        # A launcher hashing the old launcher holds it: Alice's second stage
        # waits for it to let go.
        reader = os.open(self.launcher, os.O_RDONLY)
        self.addCleanup(lambda: reader is None or os.close(reader))
        fcntl.flock(reader, fcntl.LOCK_SH)
        log = os.path.join(self.top, "alice.log")
        first = self.start_as(alice, "open:%2Fsrv%2Fa.vro", log=log)
        self.assertEqual(first.wait(60), 0, read(log).decode())
        self.assertTrue(wait_for_text(log, "is held by another program; waiting for it to let go"), read(log).decode())
        downloaded = os.path.join(self.folder, "NewLauncher.dat")
        for run in range(3):
            code, err = self.run_as(bob, servers=bob_servers)
            self.assertEqual(code, 1, err)
            self.assertIn("nothing to do: the manifest names no launcher digest", err, "Bob's start went past its cleanup")
            self.assertTrue(os.path.exists(downloaded), "run %d: the file Alice's stage runs from stays" % run)
            self.assertEqual(read(downloaded), new)
        os.close(reader)
        reader = None
        self.assertHandedOffAs(alice, dict(self.offer, **{"Zan_Carvester/openfiles": "/srv/a.vro"}))
        text = read(log).decode()
        self.assertNotIn("ERROR", text)
        self.assertEqual(sha1sum(self.launcher), sha1(new))

    def test_a_link_put_at_the_launchers_name_is_replaced_not_written_through(self):
        """The other user holds the launcher file, so that the second stage
        waits, puts a link to the runner's private file at its name and lets
        go: the link is replaced by the new launcher, and the private file
        keeps its bytes and mode; so with the second stage started by hand,
        and with root running the launcher in a folder a user owns."""
        cases = [("Alice's self-update, Bob's link", self.ALICE, self.BOB, False),
                 ("Alice's second stage started by hand, Bob's link", self.ALICE, self.BOB, True),
                 ("root's self-update in Alice's folder, her link", None, self.ALICE, False),
                 ("root's second stage started by hand in Alice's folder, her link", None, self.ALICE, True)]
        for what, runner, other, by_hand in cases:
            with self.subTest(what):
                new = self.offer_new_launcher()
                downloaded = self.fresh_launcher()
                owner = runner or other
                if by_hand:
                    write(downloaded, new, mode=0o775)
                self.share(owner)
                private = self.private_file(runner)
                before = read(private)
                holder = os.open(self.launcher, os.O_RDONLY)
                fcntl.flock(holder, fcntl.LOCK_SH)
                log = os.path.join(self.top, "log " + what)
                if by_hand:
                    stage = self.start_stage(runner, ["update:%s,open:%%2Fsrv%%2Fa.vro"
                                                      % urllib.parse.quote(self.launcher, safe="")], log, downloaded)
                else:
                    stage = self.start_stage(runner, ["open:%2Fsrv%2Fa.vro"], log)
                waiting = wait_for_text(log, "is held by another program; waiting for it to let go")
                planted = os.path.join(self.folder, ".planted")
                os.symlink(private, planted)
                os.lchown(planted, *other)
                os.replace(planted, self.launcher)
                os.close(holder)
                self.assertTrue(waiting, read(log).decode())
                stage.wait(60)
                record = self.record(timeout=40)
                text = read(log).decode(errors="replace")
                self.assertUntouched(private, before, 0o600, "the private file:\n" + text)
                self.assertFalse(os.path.islink(self.launcher), text)
                self.assertEqual(read(self.launcher), new, text)
                self.assertIsNotNone(record, text)
                self.assertEqual(self.handed_entries(record).get("Zan_Carvester/openfiles"), "/srv/a.vro")

    def test_a_link_renamed_over_the_copy_changes_nothing_outside(self):
        """The other user renames a link to the runner's private file over the
        second stage's copy of the new launcher just after it appears: the
        private file keeps its bytes and mode, the old launcher stays in
        place, and the stage says why it stopped."""
        cases = [("Alice's self-update, Bob's link", self.ALICE, self.BOB),
                 ("root's self-update in Alice's folder, her link", None, self.ALICE)]
        for what, runner, other in cases:
            with self.subTest(what):
                self.offer_new_launcher()
                self.fresh_launcher()
                self.share(runner or other)
                private = self.private_file(runner)
                before = read(private)
                attacker = subprocess.Popen(["/usr/bin/python3", "-c", self.LINK_OVER_THE_COPY, self.folder, private, "60"],
                                            stdout=subprocess.PIPE, text=True, preexec_fn=become(*other))
                self.addCleanup(lambda: attacker.poll() is None and (attacker.kill(), attacker.wait()))
                log = os.path.join(self.top, "log " + what)
                first = self.start_stage(runner, ["open:%2Fsrv%2Fa.vro"], log)
                self.assertEqual(first.wait(60), 0, read(log).decode())
                attacker.communicate(timeout=60)
                self.assertEqual(attacker.returncode, 0, "the copy was never seen: " + read(log).decode())
                deadline = time.monotonic() + 30
                while self.launchers_running() and time.monotonic() < deadline:
                    time.sleep(0.05)
                text = read(log).decode(errors="replace")
                self.assertUntouched(private, before, 0o600, "the private file:\n" + text)
                self.assertFalse(os.path.islink(self.launcher), text)
                self.assertEqual(sha1sum(self.launcher), self.launcher_sha1, "the old launcher stays: " + text)
                self.assertIn("ERROR : 0001\n\ncannot replace the old launcher: another program put something else "
                              "where the new %s was written" % self.launcher, text)
                self.assertIsNone(self.record(timeout=0))


class OwnFiles(Installation):
    """The launcher's own files: never a target of the manifest, never
    removed as a leftover while another launcher uses them."""

    def test_a_manifest_that_names_the_launchers_files_is_refused(self):
        self.store_public_pin(self.base_manifest())
        os.symlink("Launcher", os.path.join(self.folder, "launcher link"))
        os.link(self.launcher, os.path.join(self.folder, "second name"))
        os.makedirs(os.path.join(self.folder, "game"))
        os.symlink("..", os.path.join(self.folder, "game", "up"))
        res = {"resource/url": self.nginx.url("res")}

        def resource(name):
            return {**res, "resource/list": name, "resource/files/" + name: "size:3"}

        cases = {
            "remove the launcher": ({"resource/removelist": "a.bin\nLauncher"}, '/resource/removelist "Launcher"'),
            "remove public.pin": ({"resource/removelist": "public.pin"}, '/resource/removelist "public.pin"'),
            "remove NewLauncher.dat": ({"resource/removelist": "NewLauncher.dat"},
                                       '/resource/removelist "NewLauncher.dat"'),
            "remove a link to the launcher": ({"resource/removelist": "launcher link"},
                                              '/resource/removelist "launcher link"'),
            "remove a second name of the launcher": ({"resource/removelist": "second name"},
                                                     '/resource/removelist "second name"'),
            "remove the folder": ({"folder": "game", "resource/removelist": "up"}, '/resource/removelist "up"'),
            "resource public.pin": (resource("public.pin"), '/resource/list "public.pin"'),
            "resource the launcher": (resource("Launcher"), '/resource/list "Launcher"'),
            "resource NewLauncher.dat": (resource("NewLauncher.dat"), '/resource/list "NewLauncher.dat"'),
            "resource the folder": ({"folder": "game", **resource("up")}, '/resource/list "up"'),
        }
        self.serve("res/a.bin", b"new")
        for what, (product, reason) in cases.items():
            with self.subTest(what):
                self.serve_manifest(self.base_manifest(**product))
                before = snapshot(self.folder)
                code, err = self.run_launcher()
                self.assertEqual(code, 1, err)
                self.assertIn(WRONG_CONFIGURATION + "\n\n" + reason + ": ", err)
                self.assertEqual(snapshot(self.folder), before)
                self.assertIsNone(self.record(timeout=0))
        self.assertFalse([path for path in self.requests() if "/res/" in path], "nothing was downloaded")

    def test_files_in_use_stay_and_dead_launchers_files_go(self):
        entries = self.base_manifest()
        self.serve_manifest(entries)
        live = os.path.join(self.folder, "NewLauncher.dat")
        shutil.copy2(LAUNCHER, live)
        live_download = os.path.join(self.folder, ".NewLauncher.dat.m4n5b6v7.tmp")
        write(live_download, b"a launcher being written")
        for path in (live, live_download):
            self.addCleanup(os.close, mark_in_use(path))
        killed_download = os.path.join(self.folder, ".NewLauncher.dat.k3j4h5g6.tmp")
        write(killed_download, b"half a launcher" * 1000)
        code, err = self.run_launcher()
        self.assertEqual(code, 0, err)
        self.assertHandedOff(entries)
        self.assertEqual(read(live), read(LAUNCHER), "a launcher in use stays")
        self.assertTrue(os.path.exists(live_download), "a download in use stays")
        self.assertFalse(os.path.exists(killed_download), "a killed launcher's download goes")


class StartUpCost(Installation):

    def test_a_start_reads_each_folder_once(self):
        """With every resource current, a start reads the folder of the
        resources once, not once for each of them."""
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        count = 2000
        names = ["res%04d.bin" % i for i in range(count)]
        for name in names:
            write(os.path.join(self.folder, "game", name), b"x")
        entries = self.base_manifest(**{"folder": "game", "resource/url": self.nginx.url("res"),
                                        "resource/list": "\n".join(names)})
        entries.update({"Zan_Carvester/resource/files/" + name: "size:1;quickverify:1" for name in names})
        self.serve_manifest(entries)
        trace = os.path.join(self.top, "trace")
        environment = self.environment()
        # A sanitized build cannot look for leaks under a tracer.
        environment["ASAN_OPTIONS"] = ":".join(filter(None, [environment.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        result = subprocess.run(["strace", "-f", "-qq", "-y", "--seccomp-bpf", "-e", "trace=getdents64", "-o", trace,
                                 self.launcher], env=environment, capture_output=True, text=True, timeout=120,
                                cwd=self.top)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertHandedOff(entries)
        game = os.path.join(self.folder, "game")
        with open(trace) as f:
            reads = [line for line in f if "getdents64(" in line and "<%s>" % game in line]
        # One pass over 2,000 names takes a few calls.
        self.assertLessEqual(len(reads), 10)


class FileReasons(Installation):
    """The messages of files that cannot be written or removed say why."""

    def test_public_pin_that_cannot_be_written_says_why(self):
        os.makedirs(os.path.join(self.folder, "public.pin", "inside"))
        self.serve_manifest(self.base_manifest())
        code, err = self.run_launcher()
        self.assertEqual(code, 1, err)
        self.assertIn(CANNOT_WRITE_CONFIGURATION + "\n\ncannot put %s in place: is a directory"
                      % os.path.join(self.folder, "public.pin"), err)
        self.assertIsNone(self.record(timeout=0))

    def test_a_remove_entry_that_is_a_folder_says_so(self):
        os.makedirs(os.path.join(self.folder, "old", "inside"))
        self.serve_manifest(self.base_manifest(**{"resource/removelist": "old"}))
        code, err = self.run_launcher()
        self.assertEqual(code, 1, err)
        self.assertIn(RESOURCES_NEED_UPDATE + "\n\ncannot remove %s: it is a folder" % os.path.join(self.folder, "old"),
                      err)
        self.assertTrue(os.path.isdir(os.path.join(self.folder, "old", "inside")))
        self.assertIsNone(self.record(timeout=0))


class HostileServers(Installation):
    """Servers that stall, never end a body, or lose the launcher halfway."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.hostile = HostileServer()

    @classmethod
    def tearDownClass(cls):
        cls.hostile.stop()
        super().tearDownClass()

    def test_a_body_that_never_ends_is_stopped_at_what_the_file_may_take(self):
        write(os.path.join(self.folder, "a.bin"), b"old")
        size = 300000
        resource = self.base_manifest(**{"resource/url": self.hostile.url("endless"), "resource/list": "a.bin",
                                         "resource/files/a.bin": "size:%d" % size})
        launcher = self.base_manifest()
        launcher["launcher/hash"] = sha1(b"another launcher")
        launcher["launcher/url"] = self.hostile.url("endless/NewLauncher.z")
        # What the file may take: an eighth more than its size and a
        # mebibyte for the headers; a launcher has no size and 256 MiB at most.
        cases = {"a resource of a given size": (resource, size + size // 8 + (1 << 20)),
                 "a launcher": (launcher, (256 << 20) * 9 // 8 + (1 << 20))}
        for what, (entries, limit) in cases.items():
            with self.subTest(what):
                self.serve_manifest(entries)
                log = os.path.join(self.top, "log")
                before = snapshot(self.folder)
                process = self.start_launcher(log=log)
                watch = FolderWatch(self.tmp, process, kill_above=4 * limit)
                try:
                    code = process.wait(60)
                finally:
                    watch.stop()
                text = read(log).decode()
                os.remove(log)
                self.assertEqual(code, 1, text)
                self.assertIn(CANNOT_DOWNLOAD + "\n\n", text)
                self.assertIn("larger than the %d bytes this download may take" % limit, text)
                self.assertLessEqual(watch.largest, limit)
                self.assertEqual(os.listdir(self.tmp), [])
                after = snapshot(self.folder)
                after.pop("public.pin")
                self.assertEqual(after, {k: v for k, v in before.items() if k != "public.pin"})

    def test_servers_that_never_answer_do_not_hold_the_launcher_for_long(self):
        entries = self.base_manifest()
        self.store_public_pin(entries)
        servers = "\n".join(self.hostile.url("silent/%d/pin/?app=%%s&lcid=%%u" % i) for i in range(3))
        begin = time.monotonic()
        code, err = self.run_launcher(servers=servers)
        self.assertEqual(code, 0, err)
        self.assertHandedOff(entries)
        # One server's time (15 s), not three one after the other.
        self.assertLess(time.monotonic() - begin, 25)

    def test_what_a_killed_launcher_left_goes_with_the_next_run(self):
        data = os.urandom(8 << 20)
        self.serve("res/big.bin", data)
        listed = {"resource/list": "big.bin", "resource/files/big.bin": "size:%d;sha1:%s" % (len(data), sha1(data))}
        slow = self.base_manifest(**{"resource/url": self.nginx.url("").replace("/files/", "/slow/") + "res",
                                     **listed})
        self.serve_manifest(slow)
        for _ in range(2):
            process = self.start_launcher(log=os.path.join(self.top, "log"))
            deadline = time.monotonic() + 20
            while not any(os.path.getsize(os.path.join(self.tmp, name)) for name in os.listdir(self.tmp)):
                self.assertLess(time.monotonic(), deadline, "the download started")
                time.sleep(0.01)
            process.kill()
            process.wait()
        self.assertTrue(os.listdir(self.tmp), "the killed launchers left their downloads")
        # Another program's temporary file, and what a killed replacement
        # and a broken self-update leave in the installation.
        write(os.path.join(self.tmp, "zan-Ab12Cd.tmp"), b"not the launcher's")
        write(os.path.join(self.folder, ".big.bin.k3j4h5g6.tmp"), b"half a big.bin")
        write(os.path.join(self.folder, "NewLauncher.dat"), b"half a launcher")

        write(os.path.join(self.folder, "big.bin"), data)  # current: nothing is replaced this time
        fast = self.base_manifest(**{"resource/url": self.nginx.url("res"), **listed})
        self.serve_manifest(fast)
        code, err = self.run_launcher()
        self.assertEqual(code, 0, err)
        self.assertHandedOff(fast)
        self.assertEqual(os.listdir(self.tmp), ["zan-Ab12Cd.tmp"])
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["Launcher", "Zan_Carvester", "big.bin", "handoff-record.txt", "public.pin"])


class RealProgram(Installation):
    """The launcher starting the real main program, which finds its UI pack,
    its extension and its start page through the manifest's options."""

    def program_pids(self, program):
        pids = []
        for exe in glob.glob("/proc/[0-9]*/exe"):
            try:
                if os.readlink(exe) == program:
                    pids.append(int(exe.split("/")[2]))
            except OSError:
                pass
        return pids

    @staticmethod
    def stop_programs(pids):
        """Ends the programs the launcher started, by their process ids (the
        close a quit signal asks for, then a kill when that takes too long)."""
        def running():
            return [pid for pid in pids if os.path.exists("/proc/%d" % pid)]
        for pid in running():
            os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 20
        while running() and time.monotonic() < deadline:
            time.sleep(0.1)
        for pid in running():
            os.kill(pid, signal.SIGKILL)

    def test_the_program_reaches_client_ready_with_the_manifests_options(self):
        if PROGRAM is None:
            self.skipTest("the main program is not built")
        program = os.path.join(self.folder, "Zan_Carvester")
        os.remove(program)
        shutil.copy2(PROGRAM, program)
        password = "launcher-e2e"
        os.makedirs(os.path.join(self.folder, "uipaks"))
        subprocess.run(["zip", "-q", "-r", "-X", "-D", "-P", password,
                        os.path.join(self.folder, "uipaks", "test.zpk"), "."],
                       cwd=os.path.join(SOURCE, "tests", "e2e", "pack"), check=True)
        entries = self.base_manifest(**{"appurl": "client://zan_carvester/ui/index.htm",
                                        "uipaks/folder": "uipaks", "uipaks/filename": "*.zpk",
                                        "uipaks/key": password, "name": "zan_carvester",
                                        "extension": "zan_carvester.js"})
        self.serve_manifest(entries)
        log = os.path.join(self.top, "program.log")
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        code, _ = self.run_launcher("open:%2Ftmp%2Fa.vro", log=log,
                                    env={"QTWEBENGINE_DISABLE_SANDBOX": "1", "SDL_AUDIODRIVER": "dummy",
                                         "QTWEBENGINE_REMOTE_DEBUGGING": "127.0.0.1:%d" % port,
                                         "XDG_CONFIG_HOME": os.path.join(self.top, "config"),
                                         "XDG_DATA_HOME": os.path.join(self.top, "data")})
        self.assertEqual(code, 0, read(log).decode(errors="replace"))
        pids = self.program_pids(program)
        self.addCleanup(self.stop_programs, pids)
        page = subprocess.run(["node", os.path.join(HERE, "client_ready.js"), str(port), "90000"],
                              capture_output=True, text=True, timeout=120)
        text = read(log).decode(errors="replace")
        self.assertEqual(page.returncode, 0, page.stderr + "\nprogram output:\n" + text)
        self.assertNotIn("Open map file failed", text)
        self.assertEqual(os.listdir(os.path.join(self.runtime, "Movra")), [], "the launcher removed both names")
        self.assertEqual(len(pids), 1, "one program runs")
        seen = json.loads(page.stdout)
        self.assertEqual(seen, {"ready": True, "openedFiles": ["/tmp/a.vro"]})
        self.assertIn("[INFO]Page ready", read(log).decode(errors="replace"))


if __name__ == "__main__":
    arguments = sys.argv[1:]
    LAUNCHER, RECORDER = os.path.abspath(arguments[0]), os.path.abspath(arguments[1])
    arguments = arguments[2:]
    if arguments[:1] == ["--program"]:
        PROGRAM = os.path.abspath(arguments[1])
        arguments = arguments[2:]
    unittest.main(argv=[sys.argv[0]] + arguments, verbosity=2)
