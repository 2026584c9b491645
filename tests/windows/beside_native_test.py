"""A native run and a run of veldrix.exe under wine on the same FileDir, or
on two FileDirs that share a temporary file: whichever starts first keeps
its files, and the other is refused as another run and changes nothing.

Usage: beside_native_test.py WINE64 veldrix.exe NATIVE_VELDRIX
The caller sets WINEPREFIX and WINEDEBUG."""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

WINE = EXE = NATIVE = None

LINE = (b"GAMES.ZIP      123456  01-12-93 Great games. Newest: 01/12/93"
        b" Fun\r\n")
CLEANED = b"GAMES.ZIP      123456  01-12-93 Great games. Fun\r\n"
OTHER = b"OTHER.ZIP  1  01-01-93 Other games\r\n"


class BesideNative(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vbn")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as out:
            out.write(data)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as got:
            return got.read()

    def command(self, build, *args):
        return [NATIVE, *args] if build == "native" else [WINE, EXE, *args]

    def start_paused(self, build, *args):
        """A run that stops at its first key poll, its locks held."""
        run = subprocess.Popen(self.command(build, *args),
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, cwd=self.dir)
        self.addCleanup(self.stop, run)
        seen = b""
        deadline = time.monotonic() + 60
        while b"ABORT..." not in seen and time.monotonic() < deadline:
            ready, _, _ = select.select([run.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(run.stdout.fileno(), 4096)
                if not chunk:
                    break
                seen += chunk
        self.assertIn(b"ABORT...", seen)
        return run

    @staticmethod
    def stop(run):
        if run.poll() is None:
            run.kill()
        run.wait()
        for stream in (run.stdin, run.stdout, run.stderr):
            if not stream.closed:
                stream.close()

    def finish(self, run):
        run.stdin.write(b" " * 10)
        run.stdin.close()
        run.stdout.read()
        errors = run.stderr.read()
        self.assertEqual(run.wait(timeout=60), 0, errors)

    def refused(self, build, *args):
        result = subprocess.run(self.command(build, *args),
                                stdin=subprocess.DEVNULL, capture_output=True,
                                cwd=self.dir, timeout=60)
        self.assertEqual(result.returncode, 1, result.stderr)
        return result

    def test_one_filedir(self):
        for first, second in (("native", "wine"), ("wine", "native")):
            with self.subTest(first=first):
                for name in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, name))
                self.write("DIR01", LINE)
                run = self.start_paused(first, "-n", "DIR01")
                result = self.refused(second, "-n", "DIR01")
                self.assertIn(b"Could not open PCBoard FileDir 'DIR01'",
                              result.stdout)
                self.assertIn(b"another run holds 'DIR01' locked",
                              result.stderr)
                self.finish(run)
                self.assertEqual(self.read("DIR01"), CLEANED)
                self.assertEqual(self.read("DIR01.BAK"), LINE)

    def test_shared_temporary_file(self):
        for first, second in (("native", "wine"), ("wine", "native")):
            with self.subTest(first=first):
                for name in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, name))
                self.write("DIR01", LINE)
                self.write("DIR01.TXT", OTHER)
                run = self.start_paused(first, "-n", "DIR01")
                result = self.refused(second, "-n", "DIR01.TXT")
                self.assertIn(b"Could not open temporary file 'DIR01.TMP'",
                              result.stdout)
                self.assertIn(b"no backup of 'DIR01.TXT' was made",
                              result.stderr)
                self.finish(run)
                self.assertEqual(self.read("DIR01"), CLEANED)
                self.assertEqual(self.read("DIR01.BAK"), LINE)
                self.assertEqual(self.read("DIR01.TXT"), OTHER)


if __name__ == "__main__":
    WINE, EXE, NATIVE = (os.path.abspath(p) if os.sep in p else p
                         for p in sys.argv[1:4])
    del sys.argv[1:4]
    unittest.main()
