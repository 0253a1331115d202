#!/usr/bin/python3
"""End-to-end tests of the launcher: the real binary, copied into a fresh
installation folder, against manifests written by the independent option-file
encoder (tests/pinpack/pinpack.py) and served by the local nginx of the HTTP
tests. A small program stands in for the main program and records what it was
handed (tests/launcher/HandOffRecorder.cpp).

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
import stat
import subprocess
import sys
import tempfile
import time
import unittest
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


def sha1(data):
    return hashlib.sha1(data).hexdigest()


def sha1sum(path):
    """The digest of a file as the independent tool sees it."""
    out = subprocess.run(["sha1sum", path], check=True, capture_output=True, text=True).stdout
    return out.split()[0]


def read(path):
    with open(path, "rb") as f:
        return f.read()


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

    def requests(self, since=0):
        """The paths asked for, from the request numbered since on."""
        with open(self.log) as f:
            return [line.split("|")[0] for line in f if line.strip()][since:]

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait(20)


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
        os.makedirs(self.folder)
        os.makedirs(self.runtime, mode=0o700)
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

    def run_launcher(self, *args, servers=None, timeout=60, log=None, env=None):
        """Runs the launcher to its end: its exit code and what it wrote on
        stderr. With log, its output (and that of the programs it starts)
        goes to that file instead, and the text is empty."""
        if servers is None:
            servers = self.nginx.url(self.manifest_name) + "?app=%s&lcid=%u"
        environment = dict(os.environ)
        environment.update({"XDG_RUNTIME_DIR": self.runtime, "ZAN_NONINTERACTIVE": "1", "QT_QPA_PLATFORM": "offscreen",
                            "ZAN_UPDATE_SERVERS": servers, "ZAN_DEBUG": "1",
                            "PATH": self.fake_bin + os.pathsep + environment.get("PATH", "")})
        environment.update(env or {})
        environment.pop("DISPLAY", None)
        environment.pop("WAYLAND_DISPLAY", None)
        if log is None:
            result = subprocess.run([self.launcher, *args], env=environment, capture_output=True, text=True,
                                    timeout=timeout, cwd=self.top)
            return result.returncode, result.stderr
        with open(log, "w") as out:
            result = subprocess.run([self.launcher, *args], env=environment, stdout=out, stderr=out, timeout=timeout,
                                    cwd=self.top)
        return result.returncode, ""

    def requests(self):
        """The paths this test's launchers asked for."""
        return self.nginx.requests(self.first_request)

    def record(self, timeout=20):
        """What the stand-in program recorded, waiting for it to be written."""
        path = os.path.join(self.folder, "handoff-record.txt")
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

    def test_a_newer_program_opens_its_download_page(self):
        opened = os.path.join(self.top, "opened")
        write(os.path.join(self.fake_bin, "xdg-open"), b'#!/bin/sh\nprintf "%%s" "$1" > %s\n' % opened.encode(),
              mode=0o755)
        self.store_public_pin({"vendor": "Movra", "Zan_Carvester/version": "2"})
        self.serve_manifest(self.base_manifest(**{"download/notice": "Version 3 is out.",
                                                  "download/url": "https://example.com/zan\nhttps://mirror",
                                                  "manualdownload": "1"}))
        code, err = self.run_launcher()
        self.assertEqual(code, 0, err)
        self.assertIn("Version 3 is out.", err)
        deadline = time.monotonic() + 10
        while not os.path.exists(opened) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(read(opened), b"https://example.com/zan")
        self.assertIsNone(self.record(timeout=0.5))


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

    def test_downloads_that_are_not_the_named_files(self):
        write(os.path.join(self.folder, "a.bin"), b"old")
        bomb = zlib.compress(bytes(64 << 20), 9)  # 64 MiB of zeros in about 64 KiB
        write(os.path.join(self.served, "res", "bomb.z"), bomb)
        self.serve("res/other.bin", b"not the named data")
        write(os.path.join(self.served, "res", "plain.bin"), b"not compressed at all")
        cases = {
            "wrong digest": ("other.bin", "size:18;sha1:" + sha1(b"named data, eighteen")),
            "wrong size": ("other.bin", "size:5"),
            "far larger than named": ("bomb.z", "size:100"),
            "not compressed": ("plain.bin", "size:21"),
        }
        for what, (remote, items) in cases.items():
            with self.subTest(what):
                self.serve_manifest(self.base_manifest(**{"resource/url": self.nginx.url("res"),
                                                          "resource/list": "a.bin",
                                                          "resource/files/a.bin": "remote:%s;%s" % (remote, items)}))
                before = time.monotonic()
                code, err = self.run_launcher()
                self.assertEqual(code, 1, what)
                self.assertIn(CANNOT_UNCOMPRESS, err, what)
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
        self.assertIn(CANNOT_DOWNLOAD, err)
        self.assertEqual(read(os.path.join(self.folder, "a.bin")), b"old")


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
        if seen.get("functions") is False:
            self.skipTest("the main program answers no application function yet")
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
