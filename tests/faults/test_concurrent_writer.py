"""Another program writes the FileDir while a pass reads it. The key polls
pace the pass: they read standard input, here a pipe that the test feeds,
so the pass stops in the middle until the test has made its change. The
copy back must then be refused, so that what the other program wrote is
not lost, and the cleaned lines are kept in the temporary file."""

import os
import subprocess
import time

import faults_common as f
from faults_common import FaultTestCase, out

FILEDIR = "DIR01"
LINES = 6000
# Polls granted before the change: the pass is then well inside the file.
FIRST = 1000
ADDED = f.filedir([f.primary("LATE.ZIP  999  02-01-93",
                             "Added by the board Newest: 02/01/93 now")])
ADDED_CLEANED = f.filedir([f.primary("LATE.ZIP  999  02-01-93",
                                     "Added by the board now")])


class ConcurrentWriter(FaultTestCase):
    @classmethod
    def setUpClass(cls):
        cls.original, cls.cleaned = f.generated_filedir(LINES)

    def run_with_change(self, args, change, list_mode=False):
        """Runs the binary, grants FIRST key polls, waits until the pass has
        opened its temporary file, calls `change`, then grants the rest."""
        process = subprocess.Popen(f.lib.command(*args), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=self.dir,
                                   env=f.child_env())
        try:
            process.stdin.write(f.keys(FIRST))
            process.stdin.flush()
            deadline = time.monotonic() + 20
            while not (os.path.exists(self.path(FILEDIR + ".TMP"))
                       and self.backup_written(args)):
                self.assertIsNone(process.poll(), "the run ended early")
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.005)
            # The pass now waits for its next key poll; give it a moment to
            # get there, although it cannot get further anyway.
            time.sleep(0.05)
            self.assertIsNone(process.poll())
            change()
            stdout, stderr = process.communicate(f.keys(3 * LINES), timeout=30)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        # Every case here ends in a refused copy back.
        self.assertEqual(process.returncode, f.lib.NOT_ALL_CLEANED, stderr)
        return stdout

    def backup_written(self, args):
        """Whether the backup's copy is whole: the temporary file is locked
        before the backup is made, and the backup's new file waits beside
        DIR01.BAK, written, until the pass ends."""
        if "-B" in args:
            return True
        prefix = "." + FILEDIR + ".BAK.veldrix-copy"
        for name in os.listdir(self.dir):
            try:
                if name.startswith(prefix) and os.path.getsize(
                        self.path(name)) == len(self.original):
                    return True
            except FileNotFoundError:
                pass
        return False

    def append(self):
        with open(self.path(FILEDIR), "ab") as filedir:
            filedir.write(ADDED)

    def replace_by_rename(self):
        # A writer that puts a new file in place: the pass goes on reading
        # the old one and never sees the added line.
        new = self.path(FILEDIR + ".NEW")
        with open(new, "wb") as filedir:
            filedir.write(self.original + ADDED)
        os.rename(new, self.path(FILEDIR))

    def overwrite_in_place(self):
        # Same size, new bytes: only the modification time tells.
        before = os.stat(self.path(FILEDIR))
        with open(self.path(FILEDIR), "r+b") as filedir:
            filedir.write(b"G")
        if os.stat(self.path(FILEDIR)).st_mtime_ns == before.st_mtime_ns:
            os.utime(self.path(FILEDIR), ns=(before.st_atime_ns,
                                             before.st_mtime_ns + 10**9))

    def test_appended_line_survives(self):
        for backup in (True, False):
            for change in (self.append, self.replace_by_rename):
                with self.subTest(backup=backup, change=change.__name__):
                    self.check_added_line(backup, change)

    def check_added_line(self, backup, change):
        for name in self.names():
            os.remove(self.path(name))
        self.write(FILEDIR, self.original)
        args = ["-A", FILEDIR] if backup else ["-A", "-B", FILEDIR]
        stdout = self.run_with_change(args, change)
        expected = out()
        if backup:
            expected.backup(FILEDIR, FILEDIR + ".BAK")
        expected.processing(FILEDIR).copy_back_failed(FILEDIR + ".TMP",
                                                      FILEDIR)
        self.assertOutput(stdout, expected)
        self.assertEqual(self.read(FILEDIR), self.original + ADDED)
        temp = self.read(FILEDIR + ".TMP")
        if change == self.replace_by_rename:
            self.assertEqual(temp, self.cleaned)
        else:
            # The pass read on to the end of the file it found, which may
            # or may not have held the added line by then.
            self.assertIn(temp, (self.cleaned, self.cleaned + ADDED_CLEANED))
        if backup:
            self.assertEqual(self.read(FILEDIR + ".BAK"), self.original)
        self.assertNotIn(b".NEW", b"".join(self.names()))

    def test_rewrite_of_the_same_size(self):
        self.write(FILEDIR, self.original)
        stdout = self.run_with_change(["-A", "-B", FILEDIR],
                                      self.overwrite_in_place)
        self.assertOutput(stdout, out().processing(FILEDIR).copy_back_failed(
            FILEDIR + ".TMP", FILEDIR))
        self.assertEqual(self.read(FILEDIR), b"G" + self.original[1:])

    def test_next_filedir_of_a_list_goes_on(self):
        # A refused copy back is that FileDir's fault alone: the list goes
        # on, and the run ends with its totals.
        self.write(FILEDIR, self.original)
        self.write("DIR02", self.original)
        self.write("LIST", b"DIR01\r\nDIR02\r\n")
        stdout = self.run_with_change(["-A", "-B", "@LIST"], self.append)
        self.assertOutput(stdout, out().using_list("LIST").processing(
            FILEDIR).copy_back_failed(FILEDIR + ".TMP", FILEDIR)
            .processing("DIR02").totals(2 * LINES + self.lines_read_after(),
                                        2 * LINES // 3
                                        + self.lines_read_after()))
        self.assertEqual(self.read(FILEDIR), self.original + ADDED)
        self.assertEqual(self.read("DIR02"), self.cleaned)

    def lines_read_after(self):
        """1 when the pass over DIR01 met the added line, else 0: the
        temporary file tells."""
        return 1 if self.read(FILEDIR + ".TMP") != self.cleaned else 0


if __name__ == "__main__":
    f.main()
