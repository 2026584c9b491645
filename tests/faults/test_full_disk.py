"""A full disk at each stage of a pass: while the backup is made, while the
temporary file is written, and while the temporary file is copied back.
Each case runs on a small tmpfs of its own, filled up by a filler file to
exactly the free space that makes that stage fail."""

import contextlib
import os
import subprocess
import sys
import tempfile

import faults_common as f
from faults_common import FaultTestCase, out

# Runs the rest of its command line under a file-size limit of argv[1]
# bytes, with SIGXFSZ as a shell leaves it (Python itself ignores it).
LIMITED_FILE_SIZE = (
    "import os, resource, signal, sys\n"
    "limit = int(sys.argv[1])\n"
    "resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))\n"
    "signal.signal(signal.SIGXFSZ, signal.SIG_DFL)\n"
    "os.execv(sys.argv[2], sys.argv[2:])\n")

FILEDIR = "DIR01"
FILLER = "FILLER"
# A second name of the FileDir (a hard link): the copy back of such a
# FileDir writes a new copy beside it, where that of a FileDir of one name
# puts the temporary file itself in its place.
SECOND_NAME = "DIR01.LNK"
# The backup that stands beside the FileDir before the run, where a case
# has one.
OLD_BACKUP = b"an older backup line\r\n" * 500


def mount_tmpfs(point, size, inodes=None):
    options = "size=%d" % size
    if inodes is not None:
        options += ",nr_inodes=%d" % inodes
    return subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs",
                           point], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)


def umount(point):
    subprocess.run(["umount", point], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def cannot_mount():
    base = tempfile.mkdtemp(prefix="vfm", dir="/tmp")
    try:
        done = mount_tmpfs(base, 1 << 20)
        if done.returncode != 0:
            return ("cannot mount a tmpfs to fill up (needs root and mount"
                    " rights): %s" % done.stdout.decode(errors="replace")
                    .strip())
        umount(base)
        return None
    finally:
        os.rmdir(base)


@contextlib.contextmanager
def small_disk(size=4 << 20, inodes=None):
    base = tempfile.mkdtemp(prefix="vfd", dir="/tmp")
    point = os.path.join(base, "m")
    os.mkdir(point)
    try:
        done = mount_tmpfs(point, size, inodes)
        if done.returncode != 0:
            raise AssertionError("mount failed: %r" % done.stdout)
        try:
            yield point
        finally:
            umount(point)
    finally:
        f.remove_tree(base)


def blocks_of(size, block):
    return (size + block - 1) // block


class FullDisk(FaultTestCase):
    @classmethod
    def setUpClass(cls):
        cls.original, cls.cleaned = f.generated_filedir(3000)

    def setUp(self):
        super().setUp()
        # The cleaned result of a run that has room: what a successful
        # pass leaves, made on the normal disk.
        self.write(FILEDIR, self.original)
        self.run_vx("-A", "-B", FILEDIR)
        self.assertEqual(self.read(FILEDIR), self.cleaned)

    def prepare(self, disk, free_blocks, old_backup=False):
        """The FileDir (and an old backup) on the disk, then a filler file
        that leaves exactly `free_blocks` free."""
        self.write(FILEDIR, self.original, disk)
        if old_backup:
            self.write(FILEDIR + ".BAK", OLD_BACKUP, disk)
        info = os.statvfs(disk)
        block = info.f_frsize
        fill = info.f_bavail - free_blocks
        self.assertGreaterEqual(fill, 0, "the disk is too small")
        self.write(FILLER, b"\xff" * (fill * block), disk)
        self.assertEqual(os.statvfs(disk).f_bavail, free_blocks)
        return block

    def check_leftovers(self, disk, expected):
        """Nothing but the files a pass names: no half-made copy of the
        interpreter's COPY stays behind."""
        self.assertEqual(self.names(disk),
                         sorted(f.as_bytes(n) for n in expected + [FILLER]))

    def run_pass(self, disk, backup, rc):
        """Cleans the FileDir on the disk with -A, making a backup or not,
        expecting exit status `rc`; returns the result and the output the
        pass starts with."""
        args = ["-A", FILEDIR] if backup else ["-A", "-B", FILEDIR]
        result = self.run_vx(*args, cwd=disk, rc=rc)
        return result, out().pass_start(
            FILEDIR, FILEDIR + ".BAK" if backup else None)

    def check_after_pass(self, disk, backup, left=()):
        """A backup, where the pass makes one, holds the FileDir as it was;
        nothing is left but the FileDir, that backup and `left`."""
        kept = [FILEDIR]
        if backup:
            self.assertEqual(self.read(FILEDIR + ".BAK", disk), self.original)
            kept.append(FILEDIR + ".BAK")
        self.check_leftovers(disk, kept + list(left))

    def budget(self, disk):
        block = os.statvfs(disk).f_frsize
        return (blocks_of(len(self.original), block),
                blocks_of(len(self.cleaned), block))

    def test_writing_the_temporary_file(self):
        # 300 lines are written in one block, by the close of the file; 3000
        # lines fill the disk in the middle of the pass.
        for lines, backup in ((3000, True), (3000, False), (300, True)):
            self.original, self.cleaned = f.generated_filedir(lines)
            with self.subTest(lines=lines, backup=backup), \
                    small_disk() as disk:
                whole, clean = self.budget(disk)
                # Room for the backup, but only for half the cleaned lines.
                self.prepare(disk, (whole if backup else 0) + clean // 2)
                result, before = self.run_pass(disk, backup, f.lib.FATAL)
                self.assertFatal(result.stdout, before, "Disk full")
                self.assertEqual(self.read(FILEDIR, disk), self.original)
                # The lines written so far may stay in the temporary file.
                self.assertTrue(self.cleaned.startswith(
                    self.read(FILEDIR + ".TMP", disk)))
                self.check_after_pass(disk, backup, [FILEDIR + ".TMP"])

    def test_making_the_backup(self):
        for old_backup in (True, False):
            with self.subTest(old_backup=old_backup), small_disk() as disk:
                whole, _ = self.budget(disk)
                # The new backup is written beside the old one before it
                # takes its place: one block short of a whole copy.
                self.prepare(disk, whole - 1, old_backup=old_backup)
                result = self.run_vx("-A", FILEDIR, cwd=disk,
                                     rc=f.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, out().backup(
                    FILEDIR, FILEDIR + ".BAK").backup_failed(
                        FILEDIR + ".BAK"))
                self.assertEqual(self.read(FILEDIR, disk), self.original)
                if old_backup:
                    self.assertEqual(self.read(FILEDIR + ".BAK", disk),
                                     OLD_BACKUP)
                    self.check_leftovers(disk, [FILEDIR, FILEDIR + ".BAK"])
                else:
                    self.check_leftovers(disk, [FILEDIR])

    def link_second_name(self, disk):
        os.link(os.path.join(disk, FILEDIR), os.path.join(disk, SECOND_NAME))

    def test_copying_back(self):
        for backup in (True, False):
            with self.subTest(backup=backup), small_disk() as disk:
                whole, clean = self.budget(disk)
                # Room for the backup and the temporary file, but the new
                # copy of the FileDir is written beside the old one.
                self.prepare(disk,
                             (whole if backup else 0) + clean + clean // 2)
                self.link_second_name(disk)
                result, expected = self.run_pass(disk, backup,
                                                 f.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, expected.copy_back_failed(
                    FILEDIR + ".TMP", FILEDIR))
                self.assertEqual(self.read(FILEDIR, disk), self.original)
                self.assertEqual(self.read(SECOND_NAME, disk), self.original)
                # The cleaned lines are kept for the operator.
                self.assertEqual(self.read(FILEDIR + ".TMP", disk),
                                 self.cleaned)
                self.check_after_pass(disk, backup,
                                      [FILEDIR + ".TMP", SECOND_NAME])

    def test_copying_back_by_a_rename_takes_no_room(self):
        # The same disk, with room for the backup and the temporary file
        # only, takes the whole pass over a FileDir of one name: its
        # temporary file is put in its place, and no copy is written.
        for backup in (True, False):
            with self.subTest(backup=backup), small_disk() as disk:
                whole, clean = self.budget(disk)
                self.prepare(disk, (whole if backup else 0) + clean)
                result, expected = self.run_pass(disk, backup, f.lib.DONE)
                self.assertOutput(result.stdout, expected.totals(3000, 1000))
                self.assertEqual(self.read(FILEDIR, disk), self.cleaned)
                self.check_after_pass(disk, backup)

    def test_list_goes_on_after_a_full_disk(self):
        # The first FileDir cannot be copied back; its temporary file stays
        # and the small second one still has room for all its stages.
        with small_disk() as disk:
            whole, clean = self.budget(disk)
            small = f.filedir([f.primary("A.ZIP  1000  01-01-93",
                                         "Fun Newest: 01/12/93 ok")])
            self.write("DIR02", small, disk)
            self.write("LIST", b"DIR01\r\nDIR02\r\n", disk)
            self.prepare(disk, whole + clean + clean // 2)
            self.link_second_name(disk)
            result = self.run_vx("-A", "@LIST", cwd=disk,
                                 rc=f.lib.NOT_ALL_CLEANED)
            self.assertOutput(result.stdout, out().using_list("LIST")
                              .backup(FILEDIR, FILEDIR + ".BAK")
                              .processing(FILEDIR)
                              .copy_back_failed(FILEDIR + ".TMP", FILEDIR)
                              .backup("DIR02", "DIR02.BAK")
                              .processing("DIR02").totals(3001, 1001))
            self.assertEqual(self.read(FILEDIR, disk), self.original)
            self.assertEqual(self.read(FILEDIR + ".TMP", disk), self.cleaned)
            self.assertEqual(self.read("DIR02.BAK", disk), small)
            self.assertEqual(self.read("DIR02", disk), small.replace(
                b" Newest: 01/12/93 ok", b" ok"))
            self.check_leftovers(disk, [FILEDIR, FILEDIR + ".BAK",
                                        FILEDIR + ".TMP", SECOND_NAME,
                                        "DIR02", "DIR02.BAK", "LIST"])

    def test_no_free_directory_entry(self):
        # The disk has room for the bytes but not for one more file: each
        # new file (the temporary file, the backup's new copy, the copy
        # back's new copy, which a FileDir of two names gets) is refused in
        # turn. A temporary file made for a pass whose backup then fails
        # goes again. The copy back of a FileDir of one name makes no file.
        small = f.filedir([f.primary("A.ZIP  1000  01-01-93",
                                     "Fun Newest: 01/12/93 ok")])
        cleaned = small.replace(b" Newest: 01/12/93 ok", b" ok")
        stages = [
            (0, False, lambda o: o.temp_failed(FILEDIR + ".TMP"), [FILEDIR]),
            (1, False, lambda o: o.backup_failed(FILEDIR + ".BAK"),
             [FILEDIR]),
            (2, True, lambda o: o.processing(FILEDIR).copy_back_failed(
                FILEDIR + ".TMP", FILEDIR),
             [FILEDIR, FILEDIR + ".BAK", FILEDIR + ".TMP", SECOND_NAME]),
        ]
        for free, linked, message, left in stages:
            with self.subTest(free_entries=free), \
                    small_disk(1 << 20, inodes=64) as disk:
                self.write(FILEDIR, small, disk)
                if linked:
                    self.link_second_name(disk)
                fillers = []
                while os.statvfs(disk).f_ffree > free:
                    fillers.append("F%03d" % len(fillers))
                    self.write(fillers[-1], b"", disk)
                result = self.run_vx("-A", FILEDIR, cwd=disk,
                                     rc=f.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, message(out().backup(
                    FILEDIR, FILEDIR + ".BAK")))
                self.assertEqual(self.read(FILEDIR, disk), small)
                if FILEDIR + ".BAK" in left:
                    self.assertEqual(self.read(FILEDIR + ".BAK", disk), small)
                if FILEDIR + ".TMP" in left:
                    self.assertEqual(self.read(FILEDIR + ".TMP", disk),
                                     cleaned)
                self.assertEqual(self.names(disk), sorted(
                    f.as_bytes(n) for n in left + fillers))

    def test_a_file_size_limit_is_a_full_disk(self):
        # A write over the file-size limit (ulimit -f) fails as on a full
        # disk, with the same report, rather than ending the run by the
        # signal the system sends for it by default.
        cases = [
            (True, len(self.original) // 2, f.lib.NOT_ALL_CLEANED),
            (False, len(self.cleaned) // 2, f.lib.FATAL),
        ]
        for backup, limit, rc in cases:
            with self.subTest(backup=backup):
                f.lib.remove_tree(self.dir)
                os.makedirs(self.dir)
                self.write(FILEDIR, self.original)
                args = ["-A", FILEDIR] if backup else ["-A", "-B", FILEDIR]
                result = self.run_vx(*args, rc=rc, prefix=(
                    sys.executable, "-c", LIMITED_FILE_SIZE, str(limit)))
                self.assertEqual(self.read(FILEDIR), self.original)
                if backup:
                    self.assertOutput(result.stdout, out().backup(
                        FILEDIR, FILEDIR + ".BAK").backup_failed(
                            FILEDIR + ".BAK"))
                    lines = result.stderr.splitlines()
                    self.assertEqual(lines[0], b"veldrix: Insufficient"
                                     b" disk space - DIR01.BAK")
                    self.assertTrue(lines[1].startswith(
                        b"veldrix: the backup 'DIR01.BAK' ("), lines)
                    self.assertEqual(len(lines), 2, lines)
                    self.assertEqual(self.names(), [b"DIR01"])
                else:
                    self.assertFatal(result.stdout, out().processing(
                        FILEDIR).bytes(), "Disk full")
                    self.assertTrue(self.cleaned.startswith(
                        self.read(FILEDIR + ".TMP")))
                    self.assertEqual(self.names(), [b"DIR01", b"DIR01.TMP"])

    def test_just_enough_room(self):
        # The budget above is right: with room for every stage the same
        # disk takes the whole pass.
        for backup in (True, False):
            with self.subTest(backup=backup), small_disk() as disk:
                whole, clean = self.budget(disk)
                self.prepare(disk, (whole if backup else 0) + 2 * clean)
                result, expected = self.run_pass(disk, backup, f.lib.DONE)
                self.assertOutput(result.stdout, expected.totals(3000, 1000))
                self.assertEqual(self.read(FILEDIR, disk), self.cleaned)
                self.check_after_pass(disk, backup)


if __name__ == "__main__":
    f.main(skip_check=cannot_mount)
