"""The nightly recipe as a sysop installs it: `cmake --install` puts
clean-filedirs.sh, veldrix and the sample settings under a prefix, and
cron runs the script with nothing but PATH=/usr/bin:/bin. Each night keeps
the backup the next night replaces, so any night's original can be put
back; the prune removes only the numbered backups the nights made beside
the list's FileDirs, and the log and what cron mails tell each night.

Arguments: the veldrix binary, the cmake program, the build folder."""

import os
import re
import shutil
import signal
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
DAY = 86400
# A dated line of the log, and the script's own.
STAMP = rb"\d{4}-\d\d-\d\d \d\d:\d\d "
UPLOAD = (b"NEW.ZIP        1000  01-20-93 Fresh upload "
          b"Newest: 01/20/93 ok\r\n")


def install(prefix, destdir=None):
    env = dict(os.environ)
    if destdir:
        env["DESTDIR"] = destdir
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                   check=True, stdout=subprocess.DEVNULL, env=env)


class CronRecipe(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.prefix = self.path("prefix")
        install(self.prefix)
        self.board = self.path("board")
        shutil.copytree(os.path.join(SOURCE, "examples", "board"), self.board)
        self.script = os.path.join(self.prefix, "sbin", "clean-filedirs.sh")
        self.config = os.path.join(self.prefix, "etc", "veldrix",
                                   "clean-filedirs.conf")
        with open(os.path.join(self.prefix, "share", "veldrix",
                               "clean-filedirs.conf")) as sample:
            settings = sample.read()
        # As the sample asks: copied to PREFIX/etc/veldrix/, BOARD set, and
        # the sample board's D: named.
        self.assertIn("\nBOARD=/srv/dosbox\n", settings)
        self.assertIn('\n#DRIVES="C=c"\n', settings)
        os.makedirs(os.path.dirname(self.config))
        with open(self.config, "w") as config:
            config.write(settings.replace(
                "\nBOARD=/srv/dosbox\n",
                "\nBOARD=%s\nDRIVES=\"C=c D=d\"\n" % self.board))

    def night(self, *settings, script=None):
        """One run as cron starts it: an empty environment but PATH, and
        the settings given; the current folder is cron's, not the board."""
        return subprocess.run(["env", "-i", CRON_PATH, *settings,
                               script or self.script],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              cwd="/", timeout=60)

    def board_file(self, name):
        return os.path.join(self.board, name)

    def read(self, name):
        with open(self.board_file(name), "rb") as f:
            return f.read()

    def put(self, name, data, age_days=None):
        path = self.board_file(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if age_days is not None:
            self.age(name, age_days)

    def age(self, name, days):
        then = time.time() - days * DAY
        os.utime(self.board_file(name), (then, then))

    def exists(self, name):
        return os.path.exists(self.board_file(name))

    def nights_of_log(self):
        """The log cut into its nights, each from its first line on."""
        log = self.read("veldrix.log")
        self.assertNotIn(b"\r", log)
        starts = [m.start() for m in re.finditer(
            rb"(?m)^" + STAMP + rb"clean-filedirs: the night begins", log)]
        return [log[a:b] for a, b in zip(starts, starts[1:] + [len(log)])]

    def test_nights_keep_history_and_prune_only_what_they_made(self):
        dir01 = "c/PCB/DIR01"
        original = self.read(dir01)
        # What the prune must never touch: a user's files named like
        # backups beside the FileDirs, a FileDir of the list named like a
        # numbered backup, backups in other folders; all long unchanged.
        keep = {
            "c/PCB/NOTES.BAK.~1~": b"my notes\r\n",
            "c/PCB/LETTER.BAK.~draft~": b"a letter\r\n",
            "c/PCB/DIR01.BAK.~2~.OLD": b"a renamed copy\r\n",
            "c/PCB/DIR01X.BAK.~2~": b"another file's\r\n",
            "c/OTHER/DIR01.BAK.~1~": b"another folder's\r\n",
            "d/FILES/OLD/DIR02.BAK.~4~": b"another folder's\r\n",
            "c/PCB/X.BAK.~1~": e.SMALL_OUT,
            "c/PCB/X.BAK.~0~": b"the oldest X\r\n",
        }
        for name, data in keep.items():
            self.put(name, data, age_days=90)
        self.put("c/PCB/X", e.SMALL_IN)
        # The list names X and the FileDir X.BAK.~1~ too; its relative
        # entry is found from C:'s root, as on the board.
        self.put("c/PCB/MAIN.VDX", b"C:\\PCB\\DIR01\r\nD:\\FILES\\DIR02\r\n"
                 b"PCB\\X\r\nC:\\PCB\\X.BAK.~1~\r\n")

        first = self.night()
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(first.stderr, b"")
        cleaned = self.read(dir01)
        self.assertNotEqual(cleaned, original)
        self.assertEqual(self.read(dir01 + ".BAK"), original)
        self.assertEqual(self.read("c/PCB/X"), e.SMALL_OUT)

        # Each day the board adds an upload to DIR01; each night keeps the
        # backup it replaces.
        states = [original]
        for night in range(2, 4):
            with open(self.board_file(dir01), "ab") as f:
                f.write(UPLOAD)
            states.append(self.read(dir01))
            result = self.night()
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(dir01 + ".BAK.~1~"), states[0])
        self.assertEqual(self.read(dir01 + ".BAK.~2~"), states[1])
        self.assertEqual(self.read(dir01 + ".BAK"), states[2])

        # Forty days on: ~1~ and ~2~ are old, and so is the .BAK, whose
        # numbered copy the next night makes carries its time. A copy in
        # other letters (another run's spelling) counts as a backup.
        for name in (".BAK.~1~", ".BAK.~2~", ".BAK"):
            self.age(dir01 + name, 40)
        self.put("c/PCB/dir01.bak.~7~", b"in small letters\r\n", age_days=40)
        with open(self.board_file(dir01), "ab") as f:
            f.write(UPLOAD)
        fourth = self.night("KEEP_DAYS=30")
        self.assertEqual(fourth.returncode, 0, fourth.stderr)
        self.assertEqual(fourth.stderr, b"")
        # The lowest-numbered backup, the first night's original, stays;
        # the copy made this night, numbered after the one in other
        # letters, stays though it carries an old time.
        self.assertEqual(self.read(dir01 + ".BAK.~1~"), states[0])
        self.assertFalse(self.exists(dir01 + ".BAK.~2~"))
        self.assertFalse(self.exists("c/PCB/dir01.bak.~7~"))
        self.assertEqual(self.read(dir01 + ".BAK.~8~"), states[2])
        for name, data in keep.items():
            self.assertEqual(self.read(name), data, name)
        # The log lists what was removed, and nothing else.
        night = self.nights_of_log()[-1]
        removed = re.findall(rb"(?m)^" + STAMP + rb"clean-filedirs: removed "
                             rb"(\S+), older than 30 days$", night)
        self.assertEqual(sorted(removed), sorted(
            os.fsencode(self.board_file(name))
            for name in (dir01 + ".BAK.~2~", "c/PCB/dir01.bak.~7~")))
        self.assertRegex(night, rb"\n" + STAMP + rb"clean-filedirs: the night "
                         rb"ends: exit status 0; 2 numbered backups removed\n$")

        # The first night's original, put back by hand.
        shutil.copyfile(self.board_file(dir01 + ".BAK.~1~"),
                        self.board_file(dir01))
        self.assertEqual(self.read(dir01), original)

    def test_the_log_and_the_mail_of_nights_with_a_failing_entry(self):
        self.put("c/PCB/MAIN.VDX", b"C:\\PCB\\DIR01\r\nD:\\FILES\\DIR09\r\n"
                 b"D:\\FILES\\DIR02\r\n")
        self.put("d/FILES/DIR09", e.SMALL_IN)
        first = self.night()
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(first.stderr, b"")
        # The second night finds DIR09 gone: the others are cleaned.
        os.remove(self.board_file("d/FILES/DIR09"))
        with open(self.board_file("c/PCB/DIR01"), "ab") as f:
            f.write(UPLOAD)
        second = self.night()
        self.assertEqual(second.returncode, 1)
        third = self.night()
        self.assertEqual(third.returncode, 1)
        # The DIR09 entry taken out again: a quiet night.
        self.put("c/PCB/MAIN.VDX", b"C:\\PCB\\DIR01\r\nD:\\FILES\\DIR02\r\n")
        fourth = self.night()
        self.assertEqual(fourth.returncode, 0, fourth.stderr)
        self.assertEqual(fourth.stderr, b"")

        nights = self.nights_of_log()
        self.assertEqual(len(nights), 4)
        host = {name: os.fsencode(self.board_file(path)) for name, path in (
            ("DIR01", "c/PCB/DIR01"), ("DIR02", "d/FILES/DIR02"),
            ("DIR09", "d/FILES/DIR09"))}
        # Each night ends with one line per FileDir, from veldrix itself,
        # and the prune's line.
        results = [re.findall(rb"(?m)^" + STAMP + rb"(\S+) \((\S+)\): (.*)$",
                              night) for night in nights]
        self.assertEqual(results[0], [
            (b"C:\\PCB\\DIR01", host["DIR01"],
             b"cleaned, 31 records, 15 comments removed; backup DIR01.BAK"),
            (b"D:\\FILES\\DIR09", host["DIR09"],
             b"cleaned, 3 records, 2 comments removed; backup DIR09.BAK"),
            (b"D:\\FILES\\DIR02", host["DIR02"],
             b"cleaned, 9 records, 3 comments removed; backup DIR02.BAK")])
        self.assertEqual(results[1], [
            (b"C:\\PCB\\DIR01", host["DIR01"],
             b"cleaned, 23 records, 1 comment removed; backup DIR01.BAK"
             b" (old kept as DIR01.BAK.~1~)"),
            (b"D:\\FILES\\DIR09", host["DIR09"],
             b"failed: could not open it: no such file"),
            (b"D:\\FILES\\DIR02", host["DIR02"],
             b"unchanged, 8 records, 0 comments removed; backup DIR02.BAK")])
        for night in nights:
            lines = night.rstrip(b"\n").split(b"\n")
            self.assertRegex(lines[0], rb"^" + STAMP + rb"clean-filedirs: the "
                             rb"night begins: veldrix --backup=numbered -a -u "
                             rb"@C:\\PCB\\MAIN.VDX, run in ")
            self.assertRegex(lines[-1], rb"^" + STAMP + rb"clean-filedirs: the "
                             rb"night ends: exit status [01]; 0 numbered "
                             rb"backups removed$")
            # What veldrix printed comes between, its totals included.
            self.assertIn(b"\nTotal comments removed: ", night)

        # What cron mails: that night's errors and notes and the FileDirs
        # not cleaned, not the log's end.
        for mail in (second.stderr, third.stderr):
            self.assertNotIn(b"\r", mail)
            self.assertNotIn(b"\a", mail)
            lines = mail.rstrip(b"\n").split(b"\n")
            self.assertRegex(lines[0], rb"^clean-filedirs: the night of "
                             + STAMP + rb"ended with exit status 1; its "
                             rb"errors and notes follow \(the whole night is "
                             rb"in " + re.escape(host["DIR01"][:-len(
                                 b"c/PCB/DIR01")]) + rb"veldrix.log\):$")
            self.assertEqual(lines[1:3], [
                b"ERROR! Could not open PCBoard FileDir 'D:\\FILES\\DIR09'",
                b"veldrix: cannot open 'D:\\FILES\\DIR09' (" + host["DIR09"]
                + b"): no such file"])
            self.assertRegex(lines[3], rb"^" + STAMP + rb"D:\\FILES\\DIR09 "
                             rb"\(\S+\): failed: could not open it: no such "
                             rb"file$")
            self.assertEqual(len(lines), 4)

    def test_settings_that_are_wrong_stop_the_night_before_it_runs(self):
        board = "BOARD=" + self.board
        rows = [
            ((), b"set BOARD", "no config file"),
            ((board, "DRIVES=CC=c"), b"'CC=c' in DRIVES is not LETTER=FOLDER",
             None),
            ((board, "DRIVES=C=c D=e"),
             b"DRIVES maps D: to " + os.fsencode(self.board_file("e"))
             + b", which is no folder", None),
            ((board, "DRIVES=D=d"), b"maps no C: drive", None),
            ((board, "KEEP_DAYS=14d"), b"KEEP_DAYS is '14d', not a number of "
             b"days", None),
            ((board, "LOG_KB=lots"), b"LOG_KB is 'lots', not a number", None),
            ((board, "LOG=" + self.path("nowhere/veldrix.log")),
             b"the folder " + os.fsencode(self.path("nowhere"))
             + b" of the log", None),
            ((board, "VELDRIX=/nowhere/veldrix"),
             b"cannot find the program VELDRIX=/nowhere/veldrix", None),
            ((board, "PHRASES=missing.phrases"),
             b"cannot read the phrases file PHRASES="
             + os.fsencode(self.board_file("missing.phrases")), None),
        ]
        original = self.read("c/PCB/DIR01")
        for settings, message, config in rows:
            with self.subTest(settings=settings):
                if config == "no config file" and os.path.exists(self.config):
                    os.rename(self.config, self.config + ".away")
                result = self.night(*settings)
                self.assertEqual(result.returncode, 5)
                self.assertIn(message, result.stderr)
                self.assertIn(b"nothing was run", result.stderr)
                self.assertEqual(self.read("c/PCB/DIR01"), original)
                self.assertFalse(self.exists("veldrix.log"))
                if os.path.exists(self.config + ".away"):
                    os.rename(self.config + ".away", self.config)

    def test_an_install_reads_the_systems_configuration_folder(self):
        # Under the prefix /usr the settings are in /etc, wherever the
        # script itself has been put (here below DESTDIR).
        staged = self.path("staged")
        install("/usr", destdir=staged)
        result = self.night(script=os.path.join(staged, "usr", "sbin",
                                                "clean-filedirs.sh"))
        self.assertEqual(result.returncode, 5)
        self.assertIn(b"(in the environment or in "
                      b"/etc/veldrix/clean-filedirs.conf)", result.stderr)
        # A new install leaves the copied settings alone, and the script
        # still reads them where it was installed.
        with open(self.config, "rb") as f:
            settings = f.read()
        install(self.prefix)
        with open(self.config, "rb") as f:
            self.assertEqual(f.read(), settings)
        moved = self.path("elsewhere/clean-filedirs.sh")
        os.makedirs(os.path.dirname(moved))
        shutil.copy(self.script, moved)
        result = self.night("VELDRIX=" + os.path.join(self.prefix, "bin",
                                                      "veldrix"), script=moved)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_samples_own_drives_suit_a_board_with_c_only(self):
        # A board without a D: folder, set up as the sample says: BOARD
        # only. Its nights write no note about a drive.
        shutil.rmtree(self.board_file("d"))
        self.put("c/PCB/MAIN.VDX", b"C:\\PCB\\DIR01\r\n")
        with open(self.config) as f:
            settings = f.read()
        with open(self.config, "w") as f:
            f.write(settings.replace('DRIVES="C=c D=d"\n', ""))
        for _ in range(2):
            result = self.night()
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b"veldrix: ", self.read("veldrix.log"))

    def test_a_night_stopped_by_a_signal_says_so(self):
        # A veldrix that hangs once it has begun the run.
        wrapper = self.path("hanging-veldrix")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\ncase $1 in --filedirs) exec "%s" "$@" ;; esac\n'
                    'echo "the run begins"\n: >"%s"\nexec sleep 60\n'
                    % (os.path.join(self.prefix, "bin", "veldrix"),
                       self.path("begun")))
        os.chmod(wrapper, 0o755)
        night = subprocess.Popen(["env", "-i", CRON_PATH, "VELDRIX=" + wrapper,
                                  self.script], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, cwd="/",
                                 start_new_session=True)
        deadline = time.time() + 30
        while not os.path.exists(self.path("begun")) and time.time() < deadline:
            time.sleep(0.02)
        os.killpg(night.pid, signal.SIGTERM)
        self.assertEqual(night.wait(timeout=30), 143)
        night = self.nights_of_log()[-1]
        self.assertIn(b"\nthe run begins\n", night)
        self.assertRegex(night, rb"\n" + STAMP + rb"clean-filedirs: the night "
                         rb"ends: stopped by SIGTERM\n$")

    def test_a_log_past_its_size_starts_afresh(self):
        self.put("veldrix.log", b"an old night\n" * 200)
        result = self.night("LOG_KB=1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("veldrix.log.old"), b"an old night\n" * 200)
        self.assertEqual(len(self.nights_of_log()), 1)
        self.assertTrue(self.read("veldrix.log").startswith(
            self.nights_of_log()[0]))

    def test_phrases_from_the_config_or_the_environment(self):
        # The installed sample, named in the config file; a line it drops
        # added to DIR01.
        sample = os.path.join(self.prefix, "share", "veldrix",
                              "peers.phrases")
        self.assertTrue(os.path.isfile(sample))
        with open(self.config, "a") as config:
            config.write("PHRASES=%s\n" % sample)
        dir01 = "c/PCB/DIR01"
        peer = b"                               | -> DizIt v2.1\r\n"
        with open(self.board_file(dir01), "ab") as f:
            f.write(b"NEW.ZIP        1000  01-20-93 Fresh upload\r\n" + peer)
        first = self.night()
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertIn(b"Fresh upload\r\n", self.read(dir01))
        self.assertNotIn(b"DizIt", self.read(dir01))
        self.assertIn(b"veldrix --backup=numbered --phrases=%s -a -u"
                      % os.fsencode(sample), self.read("veldrix.log"))
        # The environment wins: a rules file relative to BOARD, whose
        # fault stops the night before any FileDir is touched.
        self.put("mine.phrases", b"snip x\n")
        before = self.read(dir01)
        second = self.night("PHRASES=mine.phrases")
        self.assertEqual(second.returncode, 2)
        self.assertIn(b"'%s', line 1" % os.fsencode(
            self.board_file("mine.phrases")), second.stderr)
        self.assertEqual(self.read(dir01), before)


if __name__ == "__main__":
    e.lib.take_binary()
    CMAKE = sys.argv.pop(1)
    BUILD = sys.argv.pop(1)
    import unittest
    unittest.main()
