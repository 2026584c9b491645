"""The nightly recipe as a sysop installs it: `cmake --install` puts
clean-filedirs.sh, veldrix and the sample settings under a prefix, and
cron runs the script with nothing but PATH=/usr/bin:/bin. Each night keeps
the backup the next night replaces, so any night's original can be put
back, and old numbered backups go after KEEP_DAYS days.

Arguments: the veldrix binary, the cmake program, the build folder."""

import os
import shutil
import subprocess
import sys
import time

import e2e_common as e
from e2e_common import E2ETestCase

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      os.pardir, os.pardir)
CMAKE = None
BUILD = None
CRON_PATH = "PATH=/usr/bin:/bin"


class CronRecipe(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.prefix = self.path("prefix")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", self.prefix],
                       check=True, stdout=subprocess.DEVNULL)
        self.board = self.path("board")
        shutil.copytree(os.path.join(SOURCE, "examples", "board"), self.board)
        self.script = os.path.join(self.prefix, "sbin", "clean-filedirs.sh")
        with open(os.path.join(self.prefix, "share", "veldrix",
                               "clean-filedirs.conf")) as sample:
            settings = sample.read()
        # As the sample asks: copied to PREFIX/etc/veldrix/, BOARD set.
        self.assertIn("\nBOARD=/srv/dosbox\n", settings)
        os.makedirs(os.path.join(self.prefix, "etc", "veldrix"))
        with open(os.path.join(self.prefix, "etc", "veldrix",
                               "clean-filedirs.conf"), "w") as config:
            config.write(settings.replace("\nBOARD=/srv/dosbox\n",
                                          "\nBOARD=%s\n" % self.board))

    def night(self, *settings):
        """One run as cron starts it: an empty environment but PATH, and
        the settings given; the current folder is cron's, not the board."""
        return subprocess.run(["env", "-i", CRON_PATH, *settings, self.script],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              cwd="/", timeout=60)

    def board_file(self, name):
        return os.path.join(self.board, name)

    def read(self, name):
        with open(self.board_file(name), "rb") as f:
            return f.read()

    def test_the_second_night_can_restore_the_first_nights_original(self):
        dir01 = "c/PCB/DIR01"
        dir02 = "d/FILES/DIR02"
        original = self.read(dir01)
        original02 = self.read(dir02)

        first = self.night()
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(first.stderr, b"")
        cleaned = self.read(dir01)
        self.assertNotEqual(cleaned, original)
        self.assertEqual(self.read(dir01 + ".BAK"), original)
        self.assertFalse(os.path.exists(self.board_file(dir01 + ".BAK.~1~")))
        self.assertIn(b"Done!", self.read("veldrix.log"))

        # During the day the board adds an upload to DIR01; DIR02 stays.
        upload = (b"NEW.ZIP        1000  01-20-93 Fresh upload "
                  b"Newest: 01/20/93 ok\r\n")
        with open(self.board_file(dir01), "ab") as f:
            f.write(upload)

        # The environment wins over the config file.
        second = self.night("BOARD=" + self.board, "KEEP_DAYS=30")
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(self.read(dir01 + ".BAK.~1~"), original)
        self.assertEqual(self.read(dir01 + ".BAK"), cleaned + upload)
        # Nothing changed in DIR02: its files are as the first night left
        # them, and no numbered copy of its backup is made.
        self.assertEqual(self.read(dir02 + ".BAK"), original02)
        self.assertFalse(os.path.exists(self.board_file(dir02 + ".BAK.~1~")))
        # The first night's original, put back.
        shutil.copyfile(self.board_file(dir01 + ".BAK.~1~"),
                        self.board_file(dir01))
        self.assertEqual(self.read(dir01), original)

        # Forty days on, the first night's copy is older than KEEP_DAYS.
        old = time.time() - 40 * 86400
        os.utime(self.board_file(dir01 + ".BAK.~1~"), (old, old))
        third = self.night()
        self.assertEqual(third.returncode, 0, third.stderr)
        self.assertFalse(os.path.exists(self.board_file(dir01 + ".BAK.~1~")))
        self.assertEqual(self.read(dir01 + ".BAK.~2~"), cleaned + upload)
        self.assertEqual(self.read(dir01 + ".BAK"), original)

    def test_phrases_from_the_config_or_the_environment(self):
        # The installed sample, named in the config file; a line it drops
        # added to DIR01.
        sample = os.path.join(self.prefix, "share", "veldrix",
                              "peers.phrases")
        self.assertTrue(os.path.isfile(sample))
        with open(os.path.join(self.prefix, "etc", "veldrix",
                               "clean-filedirs.conf"), "a") as config:
            config.write("PHRASES=%s\n" % sample)
        dir01 = "c/PCB/DIR01"
        peer = b"                               | -> DizIt v2.1\r\n"
        with open(self.board_file(dir01), "ab") as f:
            f.write(b"NEW.ZIP        1000  01-20-93 Fresh upload\r\n" + peer)
        first = self.night()
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertIn(b"Fresh upload\r\n", self.read(dir01))
        self.assertNotIn(b"DizIt", self.read(dir01))
        # The environment wins: a rules file relative to BOARD, whose
        # fault stops the night before any FileDir is touched.
        with open(self.board_file("mine.phrases"), "wb") as f:
            f.write(b"snip x\n")
        before = self.read(dir01)
        second = self.night("PHRASES=mine.phrases")
        self.assertEqual(second.returncode, 2)
        self.assertIn(b"'mine.phrases', line 1", second.stderr)
        self.assertEqual(self.read(dir01), before)

    def test_settings_that_are_wrong_say_so(self):
        os.remove(os.path.join(self.prefix, "etc", "veldrix",
                               "clean-filedirs.conf"))
        result = self.night()
        self.assertEqual(result.returncode, 5)
        self.assertIn(b"set BOARD", result.stderr)
        result = self.night("BOARD=" + self.board, "DRIVES=CC=c")
        self.assertEqual(result.returncode, 5)
        self.assertIn(b"'CC=c' in DRIVES is not LETTER=FOLDER", result.stderr)
        # A failed night: exit status and the log's end on standard error.
        os.remove(self.board_file("c/PCB/DIR01"))
        result = self.night("BOARD=" + self.board)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"ERROR! Could not open PCBoard FileDir", result.stderr)


if __name__ == "__main__":
    e.lib.take_binary()
    CMAKE = sys.argv.pop(1)
    BUILD = sys.argv.pop(1)
    import unittest
    unittest.main()
