"""A few whole runs under valgrind's memcheck: a finished pass with its
backup, a list with a missing entry, the fatal stop on a line one byte too
long and an Escape abort. Any memory error or definite leak fails."""

import re
import shutil

import faults_common as f
from faults_common import FaultTestCase, out

VALGRIND = ["valgrind", "--error-exitcode=99", "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect", "--track-fds=no",
            "--quiet"]

LINES = [
    f.primary("A.ZIP  1000  01-01-93", "Fun game Newest: 01/12/93 ok"),
    f.continuation("More text"),
    f.primary("B.ZIP  2000  01-02-93", "Tool Old: 01/01/90 nice"),
    f.continuation("01/12/93"),
    f.primary("C.ZIP  3000  01-03-93", "12 Files - Uploaded by: Kim"),
]
SMALL = f.filedir(LINES)


def no_valgrind():
    if shutil.which("valgrind") is None:
        return "valgrind is not installed"
    return None


class UnderValgrind(FaultTestCase):
    def run_checked(self, *args, stdin=None, rc=f.lib.DONE):
        result = self.run_vx(*args, stdin=stdin, prefix=VALGRIND, rc=rc)
        # --quiet leaves only the errors on standard error; the program
        # itself writes only its own "veldrix: " lines there.
        self.assertNotRegex(result.stderr.decode(errors="replace"),
                            re.compile(r"==\d+=="), result.stderr)
        return result

    def test_single_mode_with_backup(self):
        self.write("DIR01", SMALL)
        result = self.run_checked("-A", "-U", "DIR01")
        self.assertTrue(result.stdout.endswith(
            b"Total records processed: 5 \r\nTotal comments removed: 3 \r\n"),
            result.stdout)
        self.assertEqual(self.read("DIR01.BAK"), SMALL)

    def test_list_with_a_missing_entry(self):
        self.write("DIR01", SMALL)
        self.write("DIR03", SMALL)
        self.write("LIST", b"DIR01\r\n  DIR02  \r\n\r\nDIR03\r\n")
        result = self.run_checked("-F", "-B", "@LIST",
                                  rc=f.lib.NOT_ALL_CLEANED)
        self.assertIn(out().open_failed("DIR02").bytes()[-40:],
                      result.stdout)
        self.assertTrue(result.stdout.endswith(
            b"Total records processed: 10 \r\nTotal comments removed: 2 \r\n"),
            result.stdout)

    def test_fatal_stop(self):
        data = b"first\r\n" + b"X" * 32767 + b"\r\n"
        self.write("DIR01", data)
        result = self.run_checked("-A", "DIR01", rc=f.lib.FATAL)
        self.assertFatal(result.stdout, out().backup("DIR01", "DIR01.BAK")
                         .processing("DIR01"), "Illegal function call")
        self.assertEqual(self.read("DIR01"), data)

    def test_escape_abort(self):
        self.write("DIR01", SMALL)
        result = self.run_checked("-A", "DIR01", stdin=b"  \x1b   ",
                                  rc=f.lib.STOPPED)
        self.assertOutput(result.stdout, out().backup("DIR01", "DIR01.BAK")
                          .processing("DIR01").escape())
        self.assertEqual(self.read("DIR01"), SMALL)

    def test_end_of_standard_input(self):
        self.write("DIR01", SMALL)
        result = self.run_checked("-A", "DIR01", stdin=b"  ",
                                  rc=f.lib.STOPPED)
        self.assertOutput(result.stdout, out().backup("DIR01", "DIR01.BAK")
                          .processing("DIR01"))


if __name__ == "__main__":
    f.main(skip_check=no_valgrind)
