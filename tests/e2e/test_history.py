"""The history of a FileDir: --backups lists its backups, --restore=WHICH
puts one back; and a run that never replaces a backup one of its own
passes made."""

import calendar
import fcntl
import os
import time

import e2e_common as e
from e2e_common import E2ETestCase, out

# The backups of the nights, oldest first: what each holds and when it
# was saved (UTC, the zone the runs below are given).
NIGHTS = [
    ("DIR04.BAK.~1~", e.SAMPLE_IN + e.SMALL_IN, "2026-12-03 04:15"),
    ("DIR04.BAK.~2~", e.SAMPLE_IN, "2026-12-04 04:15"),
    ("DIR04.BAK", e.SMALL_IN, "2026-12-05 04:15"),
]
NOW = e.SMALL_OUT
UTC = e.child_env(TZ="UTC0")
# The one byte every run locks, far beyond any file's end.
RUN_BYTE = 0x7FFF000000000000


def moment(text):
    return calendar.timegm(time.strptime(text, "%Y-%m-%d %H:%M"))


def lines(data):
    return len(data.replace(b"\r\n", b"\n").splitlines())


class History(E2ETestCase):
    def board(self, filedir="dir04"):
        """A FileDir in small letters on disk, its backups in capitals as a
        run from the command line made them."""
        for name, data, saved in NIGHTS:
            self.write(name, data)
            os.utime(self.path(name), (moment(saved), moment(saved)))
        if filedir:
            self.write(filedir, NOW)

    def saved(self):
        """Every file and its time and bytes."""
        return {name: (os.stat(self.path(name)).st_mtime_ns, self.read(name))
                for name in self.names()}

    def vx(self, *args, **kwargs):
        return self.run_vx(*args, env=UTC, **kwargs)

    def listing(self, header, rows):
        width = max(len(name) for name, *_ in rows)
        size_width = max(len(str(len(data))) for _, data, *_ in rows)
        line_width = max(len(str(lines(data))) for _, data, *_ in rows)
        text = header + "\n"
        for name, data, saved, state in rows:
            count = lines(data)
            text += "  %-*s  %s  %*d bytes  %*d %s  %s\n" % (
                width, name, saved, size_width, len(data), line_width, count,
                "line " if count == 1 else "lines", state)
        return text.encode()

    def test_backups_newest_first_with_time_size_lines_and_sameness(self):
        self.board()
        self.write("DIR04.BAK.~7~", NOW)
        os.utime(self.path("DIR04.BAK.~7~"), (moment("2026-12-02 12:00"),) * 2)
        before = self.saved()
        result = self.vx("--backups", "dir04")
        self.assertEqual(result.stdout, self.listing(
            "DIR04: 4 backups, newest first",
            [("DIR04.BAK", e.SMALL_IN, "2026-12-05 04:15",
              "differs from DIR04"),
             ("DIR04.BAK.~2~", e.SAMPLE_IN, "2026-12-04 04:15",
              "differs from DIR04"),
             ("DIR04.BAK.~1~", e.SAMPLE_IN + e.SMALL_IN, "2026-12-03 04:15",
              "differs from DIR04"),
             ("DIR04.BAK.~7~", NOW, "2026-12-02 12:00", "same as DIR04")]))
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.saved(), before)
        # A list names each FileDir as the run prints it.
        self.write("LIST", "dir04\r\nDIR05\r\n")
        self.write("DIR05", NOW)
        result = self.vx("--backups", "@LIST")
        self.assertTrue(result.stdout.startswith(b"dir04: 4 backups"))
        self.assertTrue(result.stdout.endswith(b"DIR05: no backups\n"))

    def test_a_missing_filedir_has_its_backups_listed(self):
        self.board(filedir=None)
        result = self.vx("--backups", "dir04")
        self.assertTrue(result.stdout.startswith(
            b"DIR04 (missing): 3 backups, newest first\n"), result.stdout)
        self.assertIn(b"FileDir missing\n", result.stdout)
        self.assertIn(b"'DIR04' is missing", result.stderr)
        # Without a backup it is most likely a name mistyped.
        result = self.vx("--backups", "dir05", rc=e.lib.NOT_ALL_CLEANED)
        self.assertEqual(result.stdout, b"DIR05 (missing): no backups\n")
        # A FileDir that cannot be opened for another reason.
        os.mkdir(self.path("DIR06"))
        result = self.vx("--backups", "DIR06", rc=e.lib.NOT_ALL_CLEANED)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"DIR06", result.stderr)

    def test_restore_by_bak_number_and_day_keeps_what_it_replaces(self):
        self.board()
        rows = [
            # WHICH, the backup put back, the number the state is kept as
            ("2026-12-04", "DIR04.BAK.~2~", 3),
            ("bak", "DIR04.BAK", 4),
            ("1", "DIR04.BAK.~1~", 5),
            ("2026-12-05", "DIR04.BAK", 6),
        ]
        for which, name, kept in rows:
            with self.subTest(which=which):
                before = self.saved()
                result = self.vx("--restore=" + which, "dir04")
                saved = [night for night in NIGHTS if night[0] == name][0][2]
                self.assertEqual(
                    result.stdout,
                    b"Restored 'DIR04' from '%s' (saved %s); the state it "
                    b"replaced is kept as 'DIR04.BAK.~%d~'\n"
                    % (name.encode(), saved.encode(), kept))
                # One file, in its own letters: nothing new beside it but
                # the kept state, and every backup as it was.
                kept_name = "DIR04.BAK.~%d~" % kept
                self.assertEqual(self.read("dir04"), self.read(name))
                self.assertEqual(self.read(kept_name), before["dir04"][1])
                self.assertEqual(set(self.names()),
                                 set(before) | {kept_name})
                for other in before:
                    if other != "dir04":
                        self.assertEqual(self.saved()[other], before[other])
        # The kept state is the newest backup: a restore undone.
        result = self.vx("--backups", "dir04")
        self.assertIn(b"  DIR04.BAK.~6~ ", result.stdout.split(b"\n")[1])
        self.vx("--restore=6", "dir04")
        self.assertEqual(self.read("dir04"), self.read("DIR04.BAK.~1~"))

    def test_a_missing_filedir_is_restored_in_the_letters_typed(self):
        self.board(filedir=None)
        result = self.vx("--restore=2", "dir04")
        self.assertEqual(
            result.stdout,
            b"Restored 'DIR04' from 'DIR04.BAK.~2~' (saved 2026-12-04 04:15); "
            b"'DIR04' was missing, so no state was kept\n")
        self.assertEqual(self.read("dir04"), e.SAMPLE_IN)
        # A file of its own: the board writing it leaves the backup alone.
        self.assertEqual(os.stat(self.path("dir04")).st_nlink, 1)
        self.assertEqual(self.names(), sorted(
            [night[0] for night in NIGHTS] + ["dir04"]))

    def test_which_that_names_no_backup_or_no_word_changes_nothing(self):
        self.board()
        rows = [
            ("7", e.lib.NOT_ALL_CLEANED, b"'DIR04' has no backup "
                                         b"'DIR04.BAK.~7~'"),
            ("2026-12-02", e.lib.NOT_ALL_CLEANED,
             b"no backup of 'DIR04' was saved on or before 2026-12-02"),
            ("yesterday", e.lib.BAD_COMMAND_LINE, b"'yesterday' is not"),
            ("0", e.lib.BAD_COMMAND_LINE, b"numbers start at 1"),
            ("2027-02-30", e.lib.BAD_COMMAND_LINE, b"is no date"),
        ]
        before = self.saved()
        for which, rc, reason in rows:
            with self.subTest(which=which):
                result = self.vx("--restore=" + which, "dir04", rc=rc)
                self.assertEqual(result.stdout, b"")
                self.assertIn(reason, result.stderr)
                self.assertEqual(self.saved(), before)
        # One FileDir, never a list.
        self.write("LIST", "dir04\r\n")
        result = self.vx("--restore=bak", "@LIST", rc=e.lib.BAD_COMMAND_LINE)
        self.assertIn(b"not a list", result.stderr)
        self.assertEqual(self.saved(), dict(before, LIST=self.saved()["LIST"]))

    def test_a_dry_run_shows_the_restore_as_a_diff_and_changes_nothing(self):
        self.board()
        before = self.saved()
        result = self.vx("--dry-run", "--restore=bak", "dir04")
        # The cleaned lines back as they were, as `patch` applies them.
        expected = [b"--- DIR04",
                    b"+++ DIR04 (restored from DIR04.BAK)"]
        self.assertEqual(result.stdout.split(b"\n")[:2], expected)
        body = result.stdout.split(b"\n")[2:]
        self.assertIn(b"-" + e.SMALL[0][1].encode(), body)
        self.assertIn(b"+" + e.SMALL[0][0].encode(), body)
        self.assertIn(b" " + e.SMALL[1][0].encode(), body)
        self.assertIn(b"as 'DIR04.BAK.~3~'; nothing was changed",
                      result.stderr)
        self.assertEqual(self.saved(), before)
        # A missing FileDir: every line comes back.
        os.remove(self.path("dir04"))
        result = self.vx("--dry-run", "--restore=bak", "dir04")
        self.assertIn(b"@@ -0,0 +1,3 @@\n", result.stdout)

    def test_the_dry_run_diff_turns_the_filedir_into_the_backup(self):
        """Applied with patch, the diff makes the FileDir's lines the
        backup's: lines changed, dropped, brought back, long runs of them
        cut into bounded hunks, and stretches with nothing in common."""
        import random
        import subprocess
        chance = random.Random(24)
        backup, filedir = [], []
        for i in range(40000):
            line = "L%06d %s" % (i, "x" * chance.randrange(0, 60))
            backup.append(line)
            roll = chance.random()
            if i >= 20000 and i < 24000:
                filedir.append("other %d" % i)  # nothing in common
            elif roll < 0.1:
                continue                         # dropped: comes back
            elif roll < 0.2:
                filedir.append(line[:8])         # cut: comes back whole
            else:
                filedir.append(line)
            if roll > 0.98:
                filedir.append("")               # a line the backup lacks
        self.write("DIR05", "".join(line + "\r\n" for line in filedir))
        self.write("DIR05.BAK", "".join(line + "\r\n" for line in backup))
        result = self.vx("--dry-run", "--restore=bak", "DIR05")
        hunks = result.stdout.split(b"\n@@ ")
        self.assertGreater(len(hunks), 10)
        self.assertLess(max(len(hunk) for hunk in hunks), 300 * 1024)
        self.write("PATCHED", "".join(line + "\n" for line in filedir))
        done = subprocess.run(["patch", "-s", "--no-backup-if-mismatch",
                               "PATCHED"], input=result.stdout, cwd=self.dir,
                              capture_output=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(self.read("PATCHED").decode().split("\n")[:-1],
                         backup)

    @e.lib.posix_only("a native run's flock")
    def test_a_held_filedir_is_not_restored(self):
        self.board()
        before = self.saved()
        with open(self.path("dir04"), "rb") as held:
            # Another run's lock.
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            result = self.vx("--restore=bak", "dir04",
                             rc=e.lib.NOT_ALL_CLEANED)
        self.assertIn(b"another run holds 'DIR04'", result.stderr)
        self.assertIn(b"nothing was restored", result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(self.saved(), before)
        # The record lock of the byte veldrix.exe locks, as wine takes it,
        # and a board's own write lock on the FileDir's first bytes.
        for start in (RUN_BYTE, 0):
            with open(self.path("dir04"), "r+b") as held:
                fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB, 10, start,
                            os.SEEK_SET)
                result = self.vx("--restore=1", "dir04",
                                 rc=e.lib.NOT_ALL_CLEANED)
            self.assertEqual(result.stdout, b"")
            self.assertIn(b"nothing was restored", result.stderr)
            self.assertEqual(self.saved(), before)

    def test_backups_shared_with_another_filedir_are_not_restored(self):
        self.board()
        self.write("DIR04.TXT", NOW)
        before = self.saved()
        result = self.vx("--restore=bak", "dir04", rc=e.lib.NOT_ALL_CLEANED)
        self.assertIn(b"with DIR04.TXT in its folder, so each of them may "
                      b"hold either file", result.stderr)
        self.assertEqual(self.saved(), before)
        result = self.vx("--backups", "DIR04.TXT")
        self.assertTrue(result.stdout.startswith(
            b"DIR04.TXT: 3 backups, newest first; shared with dir04, so each "
            b"may hold either file\n"), result.stdout)


class OneRunOneBackup(E2ETestCase):
    """A run never puts anything in place of a backup one of its own passes
    made."""

    def test_a_filedir_named_twice_keeps_the_first_passes_backup(self):
        # An uploader cut leaves the spaces before it, which the second
        # pass trims: cleaning twice is not cleaning once.
        self.write("D1", e.SAMPLE_IN)
        self.write("LIST", "D1\r\nD1\r\n")
        result = self.run_vx("-a", "-u", "@LIST")
        self.assertEqual(self.read("D1.BAK"), e.SAMPLE_IN)
        self.assertEqual(self.names(), ["D1", "D1.BAK", "LIST"])
        self.assertIn(b"'D1.BAK' was made by this run's earlier pass over "
                      b"'D1' and is kept", result.stderr)

    def test_filedirs_that_share_their_backup_in_one_list(self):
        self.write("DIR6", e.SAMPLE_IN)
        self.write("DIR6.TXT", e.SMALL_IN)
        self.write("LIST", "DIR6\r\nDIR6.TXT\r\n")
        result = self.vx_list(rc=e.lib.NOT_ALL_CLEANED)
        # DIR6's only original stays; DIR6.TXT is left as it was.
        self.assertEqual(self.read("DIR6.BAK"), e.SAMPLE_IN)
        self.assertEqual(self.read("DIR6"), e.SAMPLE_OUT)
        self.assertEqual(self.read("DIR6.TXT"), e.SMALL_IN)
        self.assertEqual(self.names(), ["DIR6", "DIR6.BAK", "DIR6.TXT",
                                        "LIST"])
        expected = out().using_list("LIST")
        expected.pass_start("DIR6", "DIR6.BAK")
        expected.backup("DIR6.TXT", "DIR6.BAK").backup_failed("DIR6.BAK")
        expected.totals(e.SAMPLE_RECORDS, e.SAMPLE_COMMENTS)
        self.assertOutput(result.stdout, expected)
        self.assertIn(b"'DIR6.TXT' is not cleaned: its backup 'DIR6.BAK'",
                      result.stderr)
        # The preview says what its diffs cannot show, and that a run would
        # not clean everything, as the run's exit status does.
        self.write("DIR6", e.SAMPLE_IN)
        self.write("LIST", "DIR6\r\nDIR6.TXT\r\nDIR6\r\n")
        result = self.run_vx("--dry-run", "-a", "@LIST",
                             rc=e.lib.NOT_ALL_CLEANED)
        self.assertIn(b"'DIR6.TXT' shares its backup 'DIR6.BAK' with 'DIR6'",
                      result.stderr)
        self.assertIn(b"'DIR6' is named again in the list: a run's pass over "
                      b"it cleans what its earlier pass wrote", result.stderr)

    def vx_list(self, rc=e.lib.DONE):
        return self.run_vx("-a", "@LIST", rc=rc)


if __name__ == "__main__":
    e.main()
