"""Beside a live board: two runs on one FileDir at once, another run that
holds the files locked, and backup and temporary files that are links to
other files. Whatever happens, the FileDir is whole (as it was or fully
cleaned), and no file outside the ones the run names ever changes."""

import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import faults_common as f
from faults_common import FaultTestCase, out

FILEDIR = "DIR01"
LINES = 150000
ROUNDS = 6

# The one byte a run locks, as the Windows build does with LockFileEx and
# as wine and Samba hand that on: a POSIX record lock on the same byte.
RUN_BYTE = 0x7FFF000000000000
F_OFD_SETLK = getattr(fcntl, "F_OFD_SETLK", 37)  # Linux


def ofd_lock(held, kind):
    """An open-file-description lock on the run's byte. struct flock on
    Linux: short l_type, short l_whence, off_t l_start, off_t l_len,
    pid_t l_pid (0 for these locks), padded to 32 bytes."""
    fcntl.fcntl(held, F_OFD_SETLK,
                struct.pack("hhqqi4x", kind, os.SEEK_SET, RUN_BYTE, 1, 0))


def process_lock(held, kind):
    """A process's record lock on the run's byte, as wine takes it."""
    fcntl.lockf(held, kind | fcntl.LOCK_NB, 1, RUN_BYTE, os.SEEK_SET)


needs_record_locks = unittest.skipUnless(
    sys.platform.startswith("linux"), "open-file-description locks")


class TwoRunsAtOnce(FaultTestCase):
    @classmethod
    def setUpClass(cls):
        cls.original, cls.cleaned = f.generated_filedir(LINES)

    def start(self, args):
        keys = subprocess.Popen(["yes"], stdout=subprocess.PIPE)
        run = subprocess.Popen(f.lib.command(*args), stdin=keys.stdout,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               cwd=self.dir, env=f.child_env())
        keys.stdout.close()
        return keys, run

    def test_the_filedir_is_either_original_or_cleaned_whole(self):
        for round_number in range(ROUNDS):
            backup = round_number % 2 == 0
            args = ["-A", FILEDIR] if backup else ["-A", "-B", FILEDIR]
            with self.subTest(round=round_number, backup=backup):
                for name in self.names():
                    os.remove(self.path(name))
                self.write(FILEDIR, self.original)
                runs = [self.start(args), self.start(args)]
                results = []
                for keys, run in runs:
                    stdout, stderr = run.communicate(timeout=120)
                    keys.kill()
                    keys.wait()
                    results.append((run.returncode, stdout, stderr))
                filedir = self.read(FILEDIR)
                self.assertIn(filedir, (self.original, self.cleaned))
                self.assertNotIn(b"\0", filedir)
                for status, stdout, stderr in results:
                    self.assertIn(status, (f.lib.DONE, f.lib.NOT_ALL_CLEANED),
                                  stderr)
                    # A temporary file named in a message is there to be
                    # found: the cleaned lines it holds are not lost.
                    for name in re.findall(rb"temporary file '([^']*)'",
                                           stdout):
                        self.assertIn(name, self.names())
                    # Refused while the other run holds it, or, should it
                    # have been opened just before the other run put its
                    # copy in place, as a FileDir replaced meanwhile.
                    if status == f.lib.NOT_ALL_CLEANED and \
                            b"Could not open PCBoard FileDir" in stdout:
                        self.assertRegex(stderr, rb"another run holds|was "
                                         rb"replaced by another program")
                if backup:
                    self.assertIn(self.read(FILEDIR + ".BAK"),
                                  (self.original, self.cleaned))


class LinkedFiles(FaultTestCase):
    """The backup and the temporary file are names the run forms beside the
    FileDir; whatever stands there, no other file of the system changes."""

    SMALL = f.filedir([f.primary("A.ZIP  1000  01-01-93",
                                 "Fun game Newest: 01/12/93 ok")])
    SMALL_OUT = SMALL.replace(b" Newest: 01/12/93 ok", b" ok")

    KINDS = [
        ("symbolic link to an outside file",
         lambda name, outside: os.symlink(outside, name)),
        ("hard link to an outside file",
         lambda name, outside: os.link(outside, name)),
        ("dangling symbolic link",
         lambda name, outside: os.symlink(outside + ".NOWHERE", name)),
        ("directory", lambda name, outside: os.mkdir(name)),
    ]

    def setUp(self):
        super().setUp()
        self.outside_dir = tempfile.mkdtemp(prefix="vfo", dir="/tmp")
        self.addCleanup(f.remove_tree, self.outside_dir)
        self.outside = os.path.join(self.outside_dir, "passwd")

    def prepare(self, linked, kind):
        for name in self.names():
            full = self.path(name)
            if os.path.isdir(full) and not os.path.islink(full):
                os.rmdir(full)
            else:
                os.remove(full)
        with open(self.outside, "wb") as outside:
            outside.write(b"root:x:0:0\n")
        self.write(FILEDIR, self.SMALL)
        kind(self.path(linked), self.outside)
        return f.snapshot(self.outside_dir)

    def test_temporary_file_that_is_no_plain_file_of_its_own(self):
        for what, kind in self.KINDS:
            with self.subTest(kind=what):
                before = self.prepare(FILEDIR + ".TMP", kind)
                result = self.run_vx("-A", "-B", FILEDIR,
                                     rc=f.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout,
                                  out().temp_failed(FILEDIR + ".TMP"))
                self.assertEqual(self.read(FILEDIR), self.SMALL)
                self.assertEqual(f.snapshot(self.outside_dir), before)

    def test_backup_that_is_no_plain_file_of_its_own(self):
        for what, kind in self.KINDS:
            with self.subTest(kind=what):
                before = self.prepare(FILEDIR + ".BAK", kind)
                if what == "directory":
                    result = self.run_vx("-A", FILEDIR,
                                         rc=f.lib.NOT_ALL_CLEANED)
                    self.assertOutput(result.stdout, out().backup(
                        FILEDIR, FILEDIR + ".BAK").backup_failed(
                            FILEDIR + ".BAK"))
                    self.assertEqual(self.read(FILEDIR), self.SMALL)
                else:
                    # The name is replaced by the backup itself.
                    self.run_vx("-A", FILEDIR)
                    self.assertFalse(os.path.islink(self.path(
                        FILEDIR + ".BAK")))
                    self.assertEqual(self.read(FILEDIR + ".BAK"), self.SMALL)
                    self.assertEqual(self.read(FILEDIR), self.SMALL_OUT)
                self.assertEqual(f.snapshot(self.outside_dir), before)

    def test_linked_filedir_has_its_target_cleaned(self):
        # Boards that link their FileDirs from elsewhere keep the link.
        target = os.path.join(self.outside_dir, "REAL.DIR")
        with open(target, "wb") as real:
            real.write(self.SMALL)
        os.symlink(target, self.path(FILEDIR))
        self.run_vx("-A", "-B", FILEDIR)
        self.assertTrue(os.path.islink(self.path(FILEDIR)))
        with open(target, "rb") as real:
            self.assertEqual(real.read(), self.SMALL_OUT)


class PausedRun:
    """A run started with a key pipe of the test's own: it stops at its
    first key poll, its locks held and its backup made, until the test
    gives it keys."""

    def __init__(self, case, *args):
        self.child = subprocess.Popen(
            f.lib.command(*args), stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=case.dir,
            env=f.child_env())
        self.seen = b""

    def wait_for(self, output, timeout=10):
        deadline = time.monotonic() + timeout
        while not self.seen.endswith(output) and \
                time.monotonic() < deadline:
            ready, _, _ = select.select([self.child.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(self.child.stdout.fileno(), 4096)
                if not chunk:
                    break
                self.seen += chunk
        return self.seen

    def finish(self):
        """Gives the run its keys; its status, whole output and errors."""
        self.child.stdin.write(b" " * 100)
        self.child.stdin.close()
        rest = self.child.stdout.read()
        errors = self.child.stderr.read()
        return self.child.wait(timeout=30), self.seen + rest, errors

    def stop(self):
        if self.child.poll() is None:
            self.child.kill()
        self.child.wait()
        for stream in (self.child.stdin, self.child.stdout,
                       self.child.stderr):
            if not stream.closed:
                stream.close()


class SharedBaseName(FaultTestCase):
    """DIR01 and DIR01.TXT share DIR01.BAK and DIR01.TMP."""

    OTHER = f.filedir([f.primary("B.ZIP  2000  01-01-93", "Other game")])

    def test_second_run_refused_the_temporary_file_makes_no_backup(self):
        self.write(FILEDIR, LinkedFiles.SMALL)
        self.write(FILEDIR + ".TXT", self.OTHER)
        first = PausedRun(self, "-A", FILEDIR)
        self.addCleanup(first.stop)
        started = out().pass_start(FILEDIR, FILEDIR + ".BAK").bytes()
        self.assertEqual(first.wait_for(started), started)
        # The first run's backup is put in place when its pass ends; the
        # second run, refused the temporary file, must not make one.
        second = self.run_vx("-A", FILEDIR + ".TXT", rc=f.lib.NOT_ALL_CLEANED)
        self.assertIsNone(self.read_or_none(FILEDIR + ".BAK"))
        self.assertOutput(second.stdout, out().backup(
            FILEDIR + ".TXT", FILEDIR + ".BAK").temp_failed(FILEDIR + ".TMP"))
        self.assertEqual(second.stderr,
                         b"veldrix: another run holds 'DIR01.TMP' locked; it"
                         b" is left to that run\n"
                         b"veldrix: no backup of 'DIR01.TXT' was made, as its"
                         b" temporary file 'DIR01.TMP' could not be opened\n")

        status, output, errors = first.finish()
        self.assertEqual(status, f.lib.DONE, errors)
        self.assertOutput(output, out().pass_start(
            FILEDIR, FILEDIR + ".BAK").totals(1, 1))
        self.assertEqual(self.read(FILEDIR), LinkedFiles.SMALL_OUT)
        self.assertEqual(self.read(FILEDIR + ".BAK"), LinkedFiles.SMALL)
        self.assertEqual(self.read(FILEDIR + ".TXT"), self.OTHER)
        self.assertEqual(self.names(), [b"DIR01", b"DIR01.BAK", b"DIR01.TXT"])

    def read_or_none(self, name):
        try:
            return self.read(name)
        except FileNotFoundError:
            return None


class FolderChangedBetweenPasses(FaultTestCase):
    """A run looks at a FileDir's folder again and again, and keeps what it
    saw while the folder is unchanged; what another program makes or
    removes there while a list's earlier pass runs is seen by the later
    ones. A backup in other letters made meanwhile is the later FileDir's
    backup, and one removed meanwhile is made anew in the spelling of the
    path."""

    OLD_BACKUP = b"an older backup\r\n"

    def test_a_later_pass_sees_the_folder_as_it_is(self):
        for change in ("made", "removed"):
            with self.subTest(change=change):
                for name in self.names():
                    os.remove(self.path(name))
                for name in ("DIR01", "DIR02"):
                    self.write(name, LinkedFiles.SMALL)
                # Names in other letters than the files': each pass looks
                # in the folder for them.
                self.write("LIST", b"dir01\r\ndir02\r\n")
                if change == "removed":
                    self.write("DIR02.bak", self.OLD_BACKUP)
                run = PausedRun(self, "-A", "@LIST")
                self.addCleanup(run.stop)
                started = out().using_list("LIST").pass_start(
                    "dir01", "dir01.BAK").bytes()
                self.assertEqual(run.wait_for(started), started)
                # Later than the run's own last change by more than the
                # grain of any file system's clock.
                time.sleep(0.05)
                if change == "made":
                    self.write("DIR02.bak", self.OLD_BACKUP)
                else:
                    os.remove(self.path("DIR02.bak"))
                status, output, errors = run.finish()
                self.assertEqual(status, f.lib.DONE, errors)
                self.assertOutput(output, out().using_list("LIST").pass_start(
                    "dir01", "dir01.BAK").pass_start(
                        "dir02", "dir02.BAK").totals(2, 2))
                backup = "DIR02.bak" if change == "made" else "dir02.BAK"
                self.assertEqual(self.names(), sorted(
                    f.as_bytes(n) for n in ("DIR01", "DIR02", "LIST",
                                            "dir01.BAK", backup)))
                self.assertEqual(self.read(backup), LinkedFiles.SMALL)
                self.assertEqual(self.read("DIR02"), LinkedFiles.SMALL_OUT)


class HeldByAnotherRun(FaultTestCase):
    @needs_record_locks
    def test_record_lock_on_the_run_byte_is_another_run(self):
        held_filedir = [b"veldrix: another run holds 'DIR01' locked; it is"
                        b" left to that run"]
        held_temp = [b"veldrix: another run holds 'DIR01.TMP' locked; it is"
                     b" left to that run",
                     b"veldrix: no backup of 'DIR01' was made, as its"
                     b" temporary file 'DIR01.TMP' could not be opened"]
        cases = [
            ("open-file-description write lock", FILEDIR, "r+b",
             lambda held: ofd_lock(held, fcntl.F_WRLCK)),
            ("wine, a handle open for writing", FILEDIR, "r+b",
             lambda held: process_lock(held, fcntl.LOCK_EX)),
            ("wine, a handle open for reading only", FILEDIR, "rb",
             lambda held: process_lock(held, fcntl.LOCK_SH)),
            ("wine, the temporary file", FILEDIR + ".TMP", "r+b",
             lambda held: process_lock(held, fcntl.LOCK_EX)),
        ]
        for what, name, mode, lock in cases:
            with self.subTest(what):
                for old in self.names():
                    os.remove(self.path(old))
                self.write(FILEDIR, LinkedFiles.SMALL)
                self.write(FILEDIR + ".TMP", b"the other run's lines\r\n")
                with open(self.path(name), mode) as held:
                    lock(held)
                    result = self.run_vx("-A", FILEDIR,
                                         rc=f.lib.NOT_ALL_CLEANED)
                if name == FILEDIR:
                    self.assertOutput(result.stdout, out().open_failed(name))
                    self.assertEqual(result.stderr.splitlines(), held_filedir)
                else:
                    self.assertOutput(result.stdout, out().backup(
                        FILEDIR, FILEDIR + ".BAK").temp_failed(name))
                    self.assertEqual(result.stderr.splitlines(), held_temp)
                self.assertEqual(self.names(), [b"DIR01", b"DIR01.TMP"])
                self.assertEqual(self.read(FILEDIR), LinkedFiles.SMALL)
                self.assertEqual(self.read(FILEDIR + ".TMP"),
                                 b"the other run's lines\r\n")

    @needs_record_locks
    def test_a_runs_lock_is_seen_by_record_lock_takers(self):
        self.write(FILEDIR, LinkedFiles.SMALL)
        run = PausedRun(self, "-A", "-B", FILEDIR)
        self.addCleanup(run.stop)
        started = out().processing(FILEDIR).bytes()
        self.assertEqual(run.wait_for(started), started)
        for name in (FILEDIR, FILEDIR + ".TMP"):
            for mode, kind in (("r+b", fcntl.LOCK_EX), ("rb", fcntl.LOCK_SH)):
                with self.subTest(name=name, mode=mode), \
                        open(self.path(name), mode) as other:
                    with self.assertRaises(OSError):
                        process_lock(other, kind)
                    with self.assertRaises(OSError):
                        ofd_lock(other, fcntl.F_RDLCK)
                    # Only the byte is locked: the data is free to all.
                    other.read()
        status, output, errors = run.finish()
        self.assertEqual(status, f.lib.DONE, errors)
        self.assertEqual(self.read(FILEDIR), LinkedFiles.SMALL_OUT)

    @needs_record_locks
    def test_without_proc_the_lock_is_a_read_lock_and_says_so(self):
        # The run's /proc/self/fd hidden under an empty folder, in a mount
        # namespace of its own, as where /proc is not mounted (the rest of
        # /proc stays, which a build with the sanitizers reads): the
        # FileDir cannot be opened a second time for writing, so its lock
        # on the run's byte can only be a read lock.
        hide_proc = ("unshare", "-m", "sh", "-c",
                     'mount -t tmpfs none /proc/$$/fd && exec "$@"', "sh")
        if os.geteuid() != 0 or shutil.which("unshare") is None or \
                subprocess.run(hide_proc + ("true",)).returncode != 0:
            self.skipTest("needs root and unshare to hide /proc from a run")
        self.write(FILEDIR, LinkedFiles.SMALL)
        result = self.run_vx("-A", "-B", FILEDIR, prefix=hide_proc)
        self.assertEqual(result.stderr, (
            b"veldrix: 'DIR01' holds only a read lock of this run: the system"
            b" would not open it a second time for writing (on Linux through"
            b" /proc, which may not be mounted), and a run of veldrix.exe"
            b" under wine does not see a read lock\n"))
        self.assertEqual(self.read(FILEDIR), LinkedFiles.SMALL_OUT)

    def test_locked_filedir_is_left_alone(self):
        self.write(FILEDIR, LinkedFiles.SMALL)
        with open(self.path(FILEDIR), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            result = self.run_vx("-A", FILEDIR, rc=f.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().open_failed(FILEDIR))
        self.assertEqual(result.stderr, b"veldrix: another run holds 'DIR01'"
                         b" locked; it is left to that run\n")
        self.assertEqual(self.names(), [b"DIR01"])


def lock_range(held, kind, start, length):
    """A process's record lock on `length` bytes from `start`."""
    fcntl.lockf(held, kind | fcntl.LOCK_NB, length, start, os.SEEK_SET)


class HeldByAnotherProgram(FaultTestCase):
    """A board or another program that locks a part of a file while it
    writes it (a record lock on any bytes, not the run's one): the run
    leaves the file to it, at the open and again before it replaces
    anything. A reader's lock stops nobody."""

    def fresh(self):
        for old in self.names():
            os.remove(self.path(old))
        self.write(FILEDIR, LinkedFiles.SMALL)
        self.write(FILEDIR + ".BAK", b"older\r\n")
        self.write(FILEDIR + ".TMP", b"the other program's lines\r\n")

    def assert_unchanged(self):
        self.assertEqual(self.names(), [b"DIR01", b"DIR01.BAK", b"DIR01.TMP"])
        self.assertEqual(self.read(FILEDIR), LinkedFiles.SMALL)
        self.assertEqual(self.read(FILEDIR + ".BAK"), b"older\r\n")

    @needs_record_locks
    def test_a_write_lock_on_any_part_is_held_at_the_open(self):
        cases = [
            ("byte 0 of the FileDir", FILEDIR, "r+b",
             lambda held: lock_range(held, fcntl.LOCK_EX, 0, 1), 0),
            ("the middle of the FileDir, as a reader may lock it", FILEDIR,
             "r+b", lambda held: lock_range(held, fcntl.LOCK_EX, 10, 20), 10),
            ("the whole FileDir", FILEDIR, "r+b",
             lambda held: lock_range(held, fcntl.LOCK_EX, 0, 0), 0),
            ("byte 0 of the temporary file", FILEDIR + ".TMP", "r+b",
             lambda held: lock_range(held, fcntl.LOCK_EX, 0, 1), 0),
        ]
        for what, name, mode, lock, start in cases:
            with self.subTest(what):
                self.fresh()
                with open(self.path(name), mode) as held:
                    lock(held)
                    result = self.run_vx("-A", FILEDIR,
                                         rc=f.lib.NOT_ALL_CLEANED)
                note = ("veldrix: another program or run holds a write lock"
                        " on '%s' (from byte %d), and may be writing it; it"
                        " is left as it is" % (name, start)).encode()
                if name == FILEDIR:
                    self.assertOutput(result.stdout, out().open_failed(name))
                    self.assertEqual(result.stderr.splitlines(), [note])
                else:
                    self.assertOutput(result.stdout, out().backup(
                        FILEDIR, FILEDIR + ".BAK").temp_failed(name))
                    self.assertEqual(result.stderr.splitlines()[0], note)
                self.assert_unchanged()
                self.assertEqual(self.read(FILEDIR + ".TMP"),
                                 b"the other program's lines\r\n")

    @needs_record_locks
    def test_a_readers_lock_stops_nobody(self):
        self.fresh()
        with open(self.path(FILEDIR), "rb") as held:
            lock_range(held, fcntl.LOCK_SH, 0, 0)
            result = self.run_vx("-A", FILEDIR)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.read(FILEDIR), LinkedFiles.SMALL_OUT)

    @needs_record_locks
    def test_a_write_lock_taken_during_the_pass_keeps_everything(self):
        for name in (FILEDIR, FILEDIR + ".TMP"):
            with self.subTest(name):
                self.fresh()
                run = PausedRun(self, "-A", FILEDIR)
                self.addCleanup(run.stop)
                started = out().pass_start(FILEDIR, FILEDIR + ".BAK").bytes()
                self.assertEqual(run.wait_for(started), started)
                with open(self.path(name), "r+b") as held:
                    lock_range(held, fcntl.LOCK_EX, 0, 1)
                    status, output, errors = run.finish()
                self.assertEqual(status, f.lib.NOT_ALL_CLEANED, errors)
                self.assertOutput(output, out().pass_start(
                    FILEDIR, FILEDIR + ".BAK").copy_back_failed(
                        FILEDIR + ".TMP", FILEDIR))
                self.assertEqual(errors, (
                    "veldrix: another program or run holds a write lock on"
                    " '%s' (from byte 0), and may be writing it; it is left"
                    " as it is\n" % name).encode())
                # Neither the backup nor the FileDir is replaced; the
                # cleaned lines are not lost.
                self.assert_unchanged()
                self.assertEqual(self.read(FILEDIR + ".TMP"),
                                 LinkedFiles.SMALL_OUT)


# The users of a board that share one group: the board's own user, who
# owns the FileDirs, and the sysop's, who runs the cleaning.
SHARED_GROUP = 4300
BOARD_UID = 4301
SYSOP_UID = 4302


def cannot_drop_privileges():
    if os.geteuid() != 0:
        return "needs root to make files of other users"
    if shutil.which("setpriv") is None:
        return "needs setpriv to run as another user"
    return None


class BoardUsersCase(FaultTestCase):
    """The test's folder belongs to the board's user, with `FOLDER_MODE`;
    `run_as` runs as one of the board's users. Needs root and setpriv."""

    FOLDER_MODE = 0o755

    def setUp(self):
        super().setUp()
        reason = cannot_drop_privileges()
        if reason:
            self.skipTest(reason)
        os.chown(self.dir, BOARD_UID, SHARED_GROUP)
        os.chmod(self.dir, self.FOLDER_MODE)

    def run_as(self, uid, *args, rc, env=None, stdin=None):
        return self.run_vx(*args, rc=rc, env=env, stdin=stdin, prefix=(
            "setpriv", "--reuid=%d" % uid, "--regid=%d" % SHARED_GROUP,
            "--clear-groups"))


class SharedGroupFolder(BoardUsersCase):
    """The FileDir belongs to the board's user; the sysop's user may write
    the folder and the file through their shared group. A copy that would
    take the file over is not made."""

    FOLDER_MODE = 0o2770

    def board_file(self, name, data):
        self.write(name, data)
        os.chown(self.path(name), BOARD_UID, SHARED_GROUP)
        os.chmod(self.path(name), 0o664)

    def run_as_sysop(self, *args, rc, env=None):
        return self.run_as(SYSOP_UID, *args, rc=rc, env=env)

    def test_a_filedir_of_another_user_is_refused_before_anything(self):
        # Once the whole pass ran, replaced the backup, and failed only at
        # the copy back, leaving the temporary file: every night.
        self.board_file(FILEDIR, LinkedFiles.SMALL)
        self.board_file(FILEDIR + ".BAK", b"older\r\n")
        result = self.run_as_sysop("-A", FILEDIR, rc=f.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().open_failed(FILEDIR))
        self.assertEqual(result.stderr, (
            "veldrix: cannot open '%s' (%s): it belongs to uid %d, this run"
            " is uid %d, and the cleaned file would not be that user's: run"
            " as that user, or as root\n"
            % (FILEDIR, self.path(FILEDIR), BOARD_UID, SYSOP_UID)).encode())
        self.assertEqual(self.read(FILEDIR), LinkedFiles.SMALL)
        self.assertEqual(os.stat(self.path(FILEDIR)).st_uid, BOARD_UID)
        self.assertEqual(self.read(FILEDIR + ".BAK"), b"older\r\n")
        self.assertEqual(self.names(), [b"DIR01", b"DIR01.BAK"])
        # A preview says that a run would refuse it, and writes nothing.
        result = self.run_as_sysop("--dry-run", "-A", FILEDIR,
                                   rc=f.lib.NOT_ALL_CLEANED)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"veldrix: a run would not clean 'DIR01' (",
                      result.stderr)
        self.assertIn(b"it belongs to uid %d" % BOARD_UID, result.stderr)
        self.assertEqual(self.names(), [b"DIR01", b"DIR01.BAK"])

    def test_an_external_copy_that_writes_in_place_is_handed_the_pass(self):
        # A COPY named by COMSPEC writes over the FileDir in place, which
        # keeps its owner: the group's bits are enough, and nothing is
        # refused at the open.
        self.board_file(FILEDIR, LinkedFiles.SMALL)
        self.write("interp", b"#!/bin/sh\nprintf '[%s][%s]\\n' \"$1\" \"$2\""
                   b" >>LOG\nexit 0\n")
        os.chmod(self.path("interp"), 0o755)
        self.board_file("LOG", b"")
        result = self.run_as_sysop("-A", FILEDIR, rc=f.lib.DONE, env=f.child_env(
            COMSPEC=self.path("interp")))
        self.assertOutput(result.stdout, out().pass_start(
            FILEDIR, FILEDIR + ".BAK").totals(1, 1))
        self.assertEqual(self.read("LOG"), b"[/C][COPY DIR01 DIR01.BAK >NUL]\n"
                         b"[/C][COPY DIR01.TMP DIR01 >NUL]\n"
                         b"[/C][DEL DIR01.TMP >NUL]\n")

    def test_a_filedir_in_a_folder_the_run_cannot_write_is_refused(self):
        # The sysop's own FileDir, linked into the board's folder, which the
        # sysop may read but not write: the cleaned file is made beside the
        # file it replaces, and could not be.
        os.mkdir(self.path("area"))
        self.board_file("area/" + FILEDIR, LinkedFiles.SMALL)
        os.chown(self.path("area/" + FILEDIR), SYSOP_UID, SHARED_GROUP)
        os.chown(self.path("area"), BOARD_UID, SHARED_GROUP)
        os.chmod(self.path("area"), 0o755)
        os.symlink("area/" + FILEDIR, self.path(FILEDIR))
        result = self.run_as_sysop("-A", FILEDIR, rc=f.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().open_failed(FILEDIR))
        self.assertEqual(result.stderr, (
            "veldrix: cannot open '%s' (%s): this run may not make files in"
            " its folder '%s' (permission denied), where the cleaned file is"
            " made before it takes the name\n"
            % (FILEDIR, self.path(FILEDIR), self.path("area"))).encode())
        self.assertEqual(self.read("area/" + FILEDIR), LinkedFiles.SMALL)
        self.assertEqual(self.names(), [b"DIR01", b"area"])
        self.assertEqual(self.names("area"), [b"DIR01"])

    def test_a_backup_follows_its_filedirs_owner(self):
        # The sysop's FileDir in the shared folder, an older backup of the
        # board's beside it: the backup is the FileDir's side file.
        self.board_file(FILEDIR, LinkedFiles.SMALL)
        os.chown(self.path(FILEDIR), SYSOP_UID, SHARED_GROUP)
        self.board_file(FILEDIR + ".BAK", b"older\r\n")
        result = self.run_as_sysop("-A", FILEDIR, rc=f.lib.DONE)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.read(FILEDIR), LinkedFiles.SMALL_OUT)
        self.assertEqual(self.read(FILEDIR + ".BAK"), LinkedFiles.SMALL)
        self.assertEqual(os.stat(self.path(FILEDIR + ".BAK")).st_uid,
                         SYSOP_UID)
        self.assertEqual(self.names(), [b"DIR01", b"DIR01.BAK"])


class RunAsRoot(BoardUsersCase):
    """A sysop who once cleans with sudo: every file the run leaves beside
    the board's FileDir is the board's, so the board's own nightly runs
    go on replacing them."""

    def run_as_board(self, *args, rc=f.lib.DONE, stdin=None):
        return self.run_as(BOARD_UID, *args, rc=rc, stdin=stdin)

    def owners(self):
        return {name: (os.lstat(self.path(name)).st_uid,
                       os.lstat(self.path(name)).st_gid)
                for name in self.names()}

    def test_then_a_run_as_the_boards_user_goes_on(self):
        board = (BOARD_UID, SHARED_GROUP)
        self.write(FILEDIR, LinkedFiles.SMALL)
        os.chown(self.path(FILEDIR), *board)
        # What a run as root of an older version left: a root's backup.
        self.write(FILEDIR + ".BAK", b"older\r\n")
        result = self.run_vx("-A", "--backup=numbered", FILEDIR)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.read(FILEDIR), LinkedFiles.SMALL_OUT)
        self.assertEqual(self.read(FILEDIR + ".BAK.~1~"), b"older\r\n")
        self.assertEqual(self.owners(), {b"DIR01": board,
                                         b"DIR01.BAK": board,
                                         b"DIR01.BAK.~1~": board})
        # A run as root that stops leaves its temporary file: the board's.
        self.write(FILEDIR, LinkedFiles.SMALL)
        os.chown(self.path(FILEDIR), *board)
        self.run_vx("-A", "-B", FILEDIR, stdin=b" ", rc=f.lib.STOPPED)
        self.assertEqual(self.owners()[b"DIR01.TMP"], board)
        # The board's own run replaces all of them.
        result = self.run_as_board("-A", "--backup=numbered", FILEDIR)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.read(FILEDIR), LinkedFiles.SMALL_OUT)
        self.assertEqual(self.read(FILEDIR + ".BAK"), LinkedFiles.SMALL)
        self.assertEqual(self.names(), [b"DIR01", b"DIR01.BAK",
                                        b"DIR01.BAK.~1~", b"DIR01.BAK.~2~"])

    def test_a_backup_an_external_copy_made_is_the_boards_too(self):
        # COMSPEC names a program whose COPY makes the backup as root.
        self.write("interp", b"#!/bin/sh\nset -- $2\ncase $1 in\n"
                   b"COPY) cp \"$2\" \"$3\" ;;\nDEL) rm -f \"$2\" ;;\nesac\n")
        os.chmod(self.path("interp"), 0o755)
        self.write(FILEDIR, LinkedFiles.SMALL)
        os.chown(self.path(FILEDIR), BOARD_UID, SHARED_GROUP)
        result = self.run_vx("-A", FILEDIR, env=f.child_env(
            COMSPEC=self.path("interp")))
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.read(FILEDIR + ".BAK"), LinkedFiles.SMALL)
        self.assertEqual(self.owners()[b"DIR01.BAK"],
                         (BOARD_UID, SHARED_GROUP))

    def test_a_backup_the_boards_user_cannot_replace_says_whose_it_is(self):
        self.write(FILEDIR, LinkedFiles.SMALL)
        os.chown(self.path(FILEDIR), BOARD_UID, SHARED_GROUP)
        self.write(FILEDIR + ".BAK", b"root's\r\n")
        result = self.run_as_board("-A", FILEDIR, rc=f.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().backup(
            FILEDIR, FILEDIR + ".BAK").backup_failed(FILEDIR + ".BAK"))
        self.assertEqual(result.stderr.splitlines()[0], (
            "veldrix: Access denied - DIR01.BAK belongs to uid 0, this run is"
            " uid %d: give it to the FileDir's owner (as root: chown %d"
            " DIR01.BAK), or run once as root, which does"
            % (BOARD_UID, BOARD_UID)).encode())
        self.assertEqual(self.read(FILEDIR), LinkedFiles.SMALL)
        self.assertEqual(self.read(FILEDIR + ".BAK"), b"root's\r\n")
        self.assertEqual(self.names(), [b"DIR01", b"DIR01.BAK"])


class UnderAStrictUmask(FaultTestCase):
    """A umask that takes the owner's bits away still leaves the run able
    to delete what it made, and the next run able to replace it."""

    def test_every_run_finishes(self):
        self.write(FILEDIR, LinkedFiles.SMALL)
        for run in range(2):
            with self.subTest(run=run):
                result = self.run_vx("-A", FILEDIR, prefix=(
                    "sh", "-c", 'umask 0222 && exec "$@"', "sh"))
                self.assertOutput(result.stdout, out().pass_start(
                    FILEDIR, FILEDIR + ".BAK").totals(1, 1 - run))
                self.assertEqual(result.stderr, b"")
                self.assertEqual(self.names(), [b"DIR01", b"DIR01.BAK"])


if __name__ == "__main__":
    f.main()
