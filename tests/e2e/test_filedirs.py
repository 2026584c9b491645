"""`--filedirs @LIST`: the host path of each FileDir a run of the list
would clean, one a line, resolved as the run resolves them, for scripts
that must know which files a night works on. It prints nothing else, reads
no key and changes nothing."""

import os
import subprocess
import unittest

import e2e_common as e
from e2e_common import E2ETestCase
from test_dir_lst import record


@e.lib.posix_only("the paths printed are the POSIX host's")
class FileDirsOption(E2ETestCase):
    def setUp(self):
        super().setUp()
        # A board: C: and D: are folders of the test's directory; the host
        # spells some names otherwise than the list does.
        for name in ("c/PCB/DIR01", "c/PCB/dir02.txt", "d/FILES/DIR03"):
            self.write(name, e.SMALL_IN)
        self.drive_c = self.path("c")
        self.env = e.child_env(VELDRIX_DRIVE_C=self.drive_c,
                               VELDRIX_DRIVE_D=self.path("d"))

    def filedirs(self, *args, rc=e.lib.DONE):
        before = self.tree()
        # No keys at all: a run that polled one would stop at once.
        result = self.run_vx("--filedirs", *args, cwd=self.drive_c,
                             env=self.env, stdin=b"", rc=rc)
        self.assertEqual(self.tree(), before)
        return result

    def tree(self):
        found = {}
        for root, _, files in os.walk(self.dir):
            for name in files:
                full = os.path.join(root, name)
                found[full] = self.read(full)
        return found

    def test_each_entry_of_a_text_list_as_the_run_finds_it(self):
        self.write("c/PCB/MAIN.VDX",
                   "C:\\PCB\\DIR01\r\n  PCB\\DIR02.TXT  \r\n\r\n"
                   "d:\\files\\dir03\r\nC:\\PCB\\GONE\r\nC:\\PCB\\..\\PCB\\DIR01\r\n")
        result = self.filedirs("@C:\\PCB\\MAIN.VDX")
        self.assertEqual(result.stdout.decode().split("\n"), [
            self.path("c/PCB/DIR01"),
            # Relative to C:'s root, the folder the run is in; the host's
            # own letters.
            self.path("c/PCB/dir02.txt"),
            self.path("d/FILES/DIR03"),
            # A FileDir that is not there: the path it would have.
            self.path("c/PCB/GONE"),
            self.path("c/PCB/DIR01"),
            ""])
        self.assertEqual(result.stderr, b"")

    def test_a_dir_lst_and_a_single_filedir(self):
        self.write("c/PCB/DIR.LST", record("C:\\PCB\\DIR01")
                   + record("D:\\FILES\\DIR03"))
        result = self.filedirs("@C:\\PCB\\DIR.LST")
        self.assertEqual(result.stdout.decode().split("\n"), [
            self.path("c/PCB/DIR01"), self.path("d/FILES/DIR03"), ""])
        self.assertIn(b"is read as a DIR.LST", result.stderr)
        # No removal letter is needed, and the options a night gives are
        # read as ever.
        result = self.filedirs("-a", "--backup=numbered", "pcb\\dir02.txt")
        self.assertEqual(result.stdout,
                         os.fsencode(self.path("c/PCB/dir02.txt")) + b"\n")

    def test_a_name_that_stands_for_no_file_is_left_out_and_said(self):
        self.write("c/PCB/MAIN.VDX", "Q:\\DIR09\r\nC:\\PCB\\DIR01\r\n")
        result = self.filedirs("@C:\\PCB\\MAIN.VDX", rc=e.lib.NOT_ALL_CLEANED)
        self.assertEqual(result.stdout,
                         os.fsencode(self.path("c/PCB/DIR01")) + b"\n")
        self.assertEqual(result.stderr,
                         b"veldrix: drive Q: of 'Q:\\DIR09' is not present; set"
                         b" VELDRIX_DRIVE_Q to the folder that stands for it\n")
        result = self.filedirs("@C:\\PCB\\NOLIST", rc=e.lib.NOT_ALL_CLEANED)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"could not open Input List file 'C:\\PCB\\NOLIST'",
                      result.stderr)
        # Nothing to name is a faulty command line, as for a run.
        result = self.filedirs(rc=e.lib.BAD_COMMAND_LINE)
        self.assertIn(b"ERROR: You must at least specify", result.stdout)

    def test_a_name_without_a_drive_on_a_missing_c_names_c(self):
        # C:'s entry names no folder and the working directory lies in no
        # mapped one: a name without a drive letter stands on C:, whatever
        # letter it begins with.
        self.env["VELDRIX_DRIVE_C"] = self.path("c/PCB/DIR01")
        os.makedirs(self.path("elsewhere"))
        result = self.run_vx("--filedirs", "DIR01", cwd=self.path("elsewhere"),
                             env=self.env, stdin=b"",
                             rc=e.lib.NOT_ALL_CLEANED)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"veldrix: drive C: of 'DIR01' is not present; set"
                      b" VELDRIX_DRIVE_C to the folder that stands for it\n",
                      result.stderr)

    @unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full")
    def test_a_listing_that_cannot_be_written_is_no_success(self):
        # The night's prune reads this list: a short one must not pass for
        # the whole.
        self.write("c/PCB/MAIN.VDX", "C:\\PCB\\DIR01\r\nPCB\\DIR02.TXT\r\n")
        with open("/dev/full", "wb") as full:
            done = subprocess.run(e.lib.command("--filedirs", "@C:\\PCB\\MAIN.VDX"),
                                  stdin=subprocess.DEVNULL, stdout=full,
                                  stderr=subprocess.PIPE, cwd=self.drive_c,
                                  env=self.env, timeout=60)
        self.assertEqual(done.returncode, e.lib.NOT_ALL_CLEANED)
        self.assertEqual(done.stderr, b"veldrix: standard output could not be "
                         b"written: the disk is full; the listing stopped "
                         b"there\n")


if __name__ == "__main__":
    e.main()
