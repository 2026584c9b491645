"""The bytes of a FileDir as the run reads and rewrites them: line ends,
Ctrl-Z, NUL, long lines and the fatal error report."""

import os
import stat

import e2e_common as e
from e2e_common import E2ETestCase, out


class LineBytes(E2ETestCase):
    def test_rewritten_bytes(self):
        cases = [
            # FileDir bytes, lines read, rewritten bytes
            (b"A\r\nB\r\n", 2, b"A\r\nB\r\n"),
            (b"A\r\nB", 2, b"A\r\nB\r\n"),
            # The text ends at a Ctrl-Z; what may pad it there goes too.
            (b"A\r\n\x1a", 1, b"A\r\n"),
            (b"AB\x1a\r\n\x00\x1a\n", 1, b"AB\r\n"),
            (b"\x1a\x1a", 0, b""),
            (b"A\x00B\r\n\x00\r\n", 2, b"AB\r\n\r\n"),
            # LF alone ends a line as well, and comes back as CR LF: a
            # FileDir made on POSIX is a DOS text file afterwards.
            (b"A\nB\n", 2, b"A\r\nB\r\n"),
            (b"A\n\rB\r\n", 3, b"A\r\n\r\nB\r\n"),
            (b"A\rB\r\n", 2, b"A\r\nB\r\n"),
            (b"A\r\r\nB\r\n", 3, b"A\r\n\r\nB\r\n"),
            (b"A\r\n\nB\r\n", 3, b"A\r\n\r\nB\r\n"),
            # Trailing spaces go, a trailing tab and high bytes stay.
            (b"\xe9t\xe9\t  \r\n\x80\xff   \r\n", 2, b"\xe9t\xe9\t\r\n\x80\xff\r\n"),
        ]
        for data, lines_read, rewritten in cases:
            with self.subTest(data=data):
                self.write("DIR01", data)
                result = self.run_vx("-A", "-B", "DIR01")
                self.assertOutput(result.stdout, out().processing(
                    "DIR01").totals(lines_read, 0))
                self.assertEqual(self.read("DIR01"), rewritten)
                self.assertEqual(self.names(), ["DIR01"])

    def test_nul_inside_a_description_is_dropped_before_cleaning(self):
        fields = "A.ZIP 1000 01-01-93"
        self.write("DIR01", e.filedir([
            e.primary(fields, "Fun\x00 game New\x00est: 01/12/93 ok"),
            e.primary(fields, "Tail \x1a")]))
        result = self.run_vx("-N", "-B", "DIR01")
        self.assertOutput(result.stdout, out().processing("DIR01").totals(2, 1))
        self.assertEqual(self.read("DIR01"), e.filedir([
            e.primary(fields, "Fun game ok"), e.primary(fields, "Tail")]))

    def test_text_after_a_ctrl_z_is_never_lost(self):
        # The text ends at the Ctrl-Z, and the entries after it would be
        # gone from a rewritten FileDir: it stays as it is, and so does its
        # backup; the temporary file keeps the cleaned lines.
        fields = "A.ZIP 1000 01-01-93"
        data = e.filedir([e.primary(fields, "Fun Newest: 01/12/93 ok"),
                          "\x1a" + e.primary(fields, "After the mark")])
        self.write("DIR01", data)
        self.write("DIR01.BAK", b"the older backup")
        result = self.run_vx("-N", "DIR01", rc=e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().pass_start(
            "DIR01", "DIR01.BAK").copy_back_failed("DIR01.TMP", "DIR01"))
        self.assertIn(b"text follows a Ctrl-Z on line 2", result.stderr)
        self.assertEqual(result.stderr.count(b"\n"), 1)
        self.assertEqual(self.read("DIR01"), data)
        self.assertEqual(self.read("DIR01.BAK"), b"the older backup")
        self.assertEqual(self.read("DIR01.TMP"),
                         e.filedir([e.primary(fields, "Fun ok")]))

    def test_filedir_larger_than_any_buffer(self):
        repeats = 2000
        self.write("DIR01", e.SMALL_IN * repeats)
        result = self.run_vx("-A", "DIR01", stdin=b" " * (3 * repeats + 1))
        self.assertOutput(result.stdout, out().pass_start(
            "DIR01", "DIR01.BAK").totals(3 * repeats, 2 * repeats))
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT * repeats)
        self.assertEqual(self.read("DIR01.BAK"), e.SMALL_IN * repeats)


class ReplacedFileDir(E2ETestCase):
    @e.lib.posix_only("a Windows file keeps only its read-only attribute")
    def test_permission_bits_are_kept(self):
        self.write("DIR01", e.SMALL_IN)
        os.chmod(self.path("DIR01"), 0o640)
        self.run_vx("-A", "-B", "DIR01")
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("DIR01")).st_mode),
                         0o640)

    @e.lib.posix_only("wine takes a POSIX symbolic link for its target")
    def test_symbolic_link_keeps_pointing_at_the_rewritten_file(self):
        self.write("REAL/DIR01", e.SMALL_IN)
        os.symlink("REAL/DIR01", self.path("DIR01"))
        result = self.run_vx("-A", "DIR01")
        self.assertOutput(result.stdout, out().pass_start(
            "DIR01", "DIR01.BAK").totals(3, 2))
        self.assertTrue(os.path.islink(self.path("DIR01")))
        self.assertEqual(self.read("REAL/DIR01"), e.SMALL_OUT)
        self.assertEqual(self.read("DIR01.BAK"), e.SMALL_IN)
        self.assertFalse(os.path.islink(self.path("DIR01.BAK")))
        self.assertEqual(self.names(), ["DIR01", "DIR01.BAK", "REAL"])
        self.assertEqual(self.names("REAL"), ["DIR01"])


class LongLines(E2ETestCase):
    def test_line_of_32766_bytes_passes_whole(self):
        long_line = b"X" * 32766
        data = e.SMALL_IN + long_line + b"\r\n" + e.SMALL_IN
        self.write("DIR01", data)
        result = self.run_vx("-A", "DIR01")
        self.assertOutput(result.stdout, out().pass_start(
            "DIR01", "DIR01.BAK").totals(7, 4))
        self.assertEqual(self.read("DIR01"),
                         e.SMALL_OUT + long_line + b"\r\n" + e.SMALL_OUT)

    def test_line_of_32767_bytes_stops_the_run_with_the_fatal_report(self):
        data = e.SMALL_IN + b"X" * 32767 + b"\r\n"
        self.write("DIR01", data)
        result = self.run_vx("-A", "DIR01", rc=e.lib.FATAL)
        before = out().pass_start("DIR01", "DIR01.BAK").bytes()
        self.assertEqual(result.stdout[:len(before)], before)
        report = e.FATAL_REPORT.match(result.stdout[len(before):])
        self.assertIsNotNone(report, result.stdout[len(before):])
        self.assertEqual(report.group("message"), b"Illegal function call")
        self.assertEqual(self.read("DIR01"), data)
        self.assertEqual(self.read("DIR01.BAK"), data)


if __name__ == "__main__":
    e.main()
