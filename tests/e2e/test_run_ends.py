"""The early ends of a run: Escape, standard input running out, and the
passes whose copies cannot be made."""

import os
import select
import stat
import subprocess
import time

import e2e_common as e
from e2e_common import E2ETestCase, out


def kept_lines(sample, count):
    """The cleaned form of the first `count` lines of a sample."""
    return e.filedir(kept for _, kept in sample[:count] if kept is not None)


class Escape(E2ETestCase):
    def test_escape_aborts_the_pass_and_keeps_what_was_written(self):
        cases = [
            (b"  \x1b", 2),
            (b"\x1b", 0),
            # Any other byte is one key, taken and ignored.
            (b"\x03A\r\x00\x1b", 4),
            (b" " * 16 + b"\x1b", 16),
            # Escape at the poll that would have found the end.
            (b" " * 17 + b"\x1b", 17),
        ]
        for stdin, lines_read in cases:
            with self.subTest(stdin=stdin):
                self.write("DIR01", e.SAMPLE_IN)
                result = self.run_vx("-A", "DIR01", stdin=stdin, rc=e.lib.STOPPED)
                self.assertOutput(result.stdout, out().pass_start(
                    "DIR01", "DIR01.BAK").escape())
                self.assertEqual(self.read("DIR01"), e.SAMPLE_IN)
                self.assertEqual(self.read("DIR01.BAK"), e.SAMPLE_IN)
                self.assertEqual(self.read("DIR01.TMP"),
                                 kept_lines(e.SAMPLE, lines_read))
                self.assertEqual(self.names(),
                                 ["DIR01", "DIR01.BAK", "DIR01.TMP"])

    def test_escape_during_the_second_of_three_filedirs(self):
        for name in ("DIR01", "DIR02", "DIR03"):
            self.write(name, e.SMALL_IN)
        self.write("LIST", b"DIR01\r\nDIR02\r\nDIR03\r\n")
        # Three lines and the end test for DIR01, one line of DIR02.
        result = self.run_vx("-A", "@LIST", stdin=b"    " + b" \x1b", rc=e.lib.STOPPED)
        expected = out().using_list("LIST")
        expected.pass_start("DIR01", "DIR01.BAK")
        expected.pass_start("DIR02", "DIR02.BAK").escape()
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
        self.assertEqual(self.read("DIR02"), e.SMALL_IN)
        self.assertEqual(self.read("DIR02.TMP"), kept_lines(e.SMALL, 1))
        self.assertEqual(self.read("DIR03"), e.SMALL_IN)
        self.assertEqual(self.names(), ["DIR01", "DIR01.BAK", "DIR02",
                                        "DIR02.BAK", "DIR02.TMP", "DIR03",
                                        "LIST"])


class InputRunsOut(E2ETestCase):
    def test_run_ends_silently_when_the_key_bytes_run_out(self):
        # One byte per line read; the run ends at the next poll, even the
        # one that would have found the end of the FileDir.
        for lines_read in (3, e.SAMPLE_RECORDS):
            with self.subTest(lines_read=lines_read):
                self.write("DIR01", e.SAMPLE_IN)
                result = self.run_vx("-A", "DIR01", stdin=b" " * lines_read, rc=e.lib.STOPPED)
                self.assertOutput(result.stdout, out().pass_start(
                    "DIR01", "DIR01.BAK"))
                self.assertEqual(self.read("DIR01"), e.SAMPLE_IN)
                self.assertEqual(self.read("DIR01.TMP"),
                                 kept_lines(e.SAMPLE, lines_read))

    def test_dev_null_ends_the_run_at_the_first_poll(self):
        self.write("DIR01", e.SAMPLE_IN)
        result = self.run_vx("-A", "-B", "DIR01", stdin_file="/dev/null", rc=e.lib.STOPPED)
        self.assertOutput(result.stdout, out().processing("DIR01"))
        self.assertEqual(self.read("DIR01"), e.SAMPLE_IN)
        self.assertEqual(self.read("DIR01.TMP"), b"")

    def test_closed_input_ends_the_run_at_the_first_poll(self):
        # No file the run opens may take the place of a closed standard
        # input and be read as keys.
        self.write("DIR01", e.SAMPLE_IN)
        completed = subprocess.run(
            e.lib.command("-A", "-B", "DIR01"), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
            env=e.child_env(), timeout=30, preexec_fn=lambda: os.close(0))
        self.assertEqual(completed.returncode, e.lib.STOPPED)
        self.assertOutput(completed.stdout, out().processing("DIR01"))
        self.assertEqual(self.read("DIR01"), e.SAMPLE_IN)
        self.assertEqual(self.read("DIR01.TMP"), b"")

    def test_key_bytes_not_polled_stay_in_the_input(self):
        # One byte a poll: what the run did not poll is left for whoever
        # reads standard input next.
        self.write("DIR01", e.SMALL_IN)
        keys = os.path.join(self.dir, "KEYS")
        polls = e.SMALL_IN.count(b"\r\n") + 1
        with open(keys, "wb") as f:
            f.write(b" " * polls + b"REST")
        with open(keys, "rb") as source:
            completed = subprocess.run(
                e.lib.command("-A", "-B", "DIR01"), stdin=source,
                stdout=subprocess.PIPE, cwd=self.dir, env=e.child_env(),
                timeout=30)
            self.assertEqual(completed.returncode, 0)
            self.assertIn(b"Done!", completed.stdout)
            self.assertEqual(source.read(), b"REST")

    def test_input_running_out_in_the_second_filedir_of_a_list(self):
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR02", e.SMALL_IN)
        self.write("LIST", b"DIR01\r\nDIR02\r\n")
        result = self.run_vx("-A", "-B", "@LIST", stdin=b"    ", rc=e.lib.STOPPED)
        expected = out().using_list("LIST").processing("DIR01")
        self.assertOutput(result.stdout, expected.processing("DIR02"))
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
        self.assertEqual(self.read("DIR02"), e.SMALL_IN)
        self.assertEqual(self.read("DIR02.TMP"), b"")


# Paths whose copy command lines reach past what the interpreter takes:
# "COPY " + temporary path + " " + FileDir path + " >NUL".
DIRS = "AAAAAAAA/" * 5
FITS = DIRS + "DIR01234.AB"          # 56 characters: 124 with .TMP
TOO_LONG_BY_ONE = DIRS + "C/DIR0123.A"  # 56 characters: 125 with .TMP
TOO_LONG = DIRS + "BBBBBBBB/DIR01"    # 59 characters: 133


def base(path):
    return path[:path.rindex(".")] if "." in path[-4:] else path


class CopiesThatCannotBeMade(E2ETestCase):
    def test_command_line_of_124_characters_is_run(self):
        self.write(FITS, e.SMALL_IN)
        result = self.run_vx("-A", FITS)
        self.assertOutput(result.stdout, out().pass_start(
            FITS, base(FITS) + ".BAK").totals(3, 2))
        self.assertEqual(self.read(FITS), e.SMALL_OUT)
        self.assertEqual(self.read(base(FITS) + ".BAK"), e.SMALL_IN)
        self.assertEqual(self.names(os.path.dirname(FITS)),
                         ["DIR01234.AB", "DIR01234.BAK"])

    def test_longer_copy_back_refuses_the_pass_before_any_file_is_made(self):
        for path in (TOO_LONG_BY_ONE, TOO_LONG):
            with self.subTest(path=path):
                self.write(path, e.SMALL_IN)
                result = self.run_vx("-A", "-B", path, rc=e.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, out().copy_back_failed(
                    base(path) + ".TMP", path))
                self.assertEqual(self.read(path), e.SMALL_IN)
                self.assertEqual(self.names(os.path.dirname(path)),
                                 [os.path.basename(path)])

    def test_refusal_message_is_printed_piece_by_piece(self):
        self.write(TOO_LONG, e.SMALL_IN)
        result = self.run_vx("-A", "-B", TOO_LONG, rc=e.lib.NOT_ALL_CLEANED)
        temp = (TOO_LONG + ".TMP").encode()
        expected = (out().bytes() +
                    b"\x07ERROR! Could not copy temporary file '\r\n" + temp +
                    b"' back to '\r\n" + TOO_LONG.encode() + b"'\r\n\r\n")
        self.assertOutput(result.stdout, expected)

    def test_long_path_with_backup_fails_at_the_backup(self):
        self.write(TOO_LONG, e.SMALL_IN)
        result = self.run_vx("-A", TOO_LONG, rc=e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().backup(
            TOO_LONG, TOO_LONG + ".BAK").backup_failed(TOO_LONG + ".BAK"))
        self.assertEqual(self.read(TOO_LONG), e.SMALL_IN)
        self.assertEqual(self.names(os.path.dirname(TOO_LONG)), ["DIR01"])

    def test_refused_pass_in_a_list_goes_on_with_the_next_entry(self):
        self.write(TOO_LONG, e.SMALL_IN)
        self.write("DIR02", e.SMALL_IN)
        self.write("LIST", (TOO_LONG + "\r\nDIR02\r\n").encode())
        result = self.run_vx("-A", "-B", "@LIST", rc=e.lib.NOT_ALL_CLEANED)
        expected = out().using_list("LIST")
        expected.copy_back_failed(TOO_LONG + ".TMP", TOO_LONG)
        expected.processing("DIR02").totals(3, 2)
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.read(TOO_LONG), e.SMALL_IN)
        self.assertEqual(self.read("DIR02"), e.SMALL_OUT)

    def test_backup_that_cannot_replace_a_directory(self):
        self.write("DIR01", e.SMALL_IN)
        os.mkdir(self.path("DIR01.BAK"))
        result = self.run_vx("-A", "DIR01", rc=e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().backup(
            "DIR01", "DIR01.BAK").backup_failed("DIR01.BAK"))
        self.assertEqual(self.read("DIR01"), e.SMALL_IN)
        self.assertEqual(self.names(), ["DIR01", "DIR01.BAK"])
        self.assertEqual(self.names("DIR01.BAK"), [])

    def test_backup_failure_in_a_list_goes_on_with_the_next_entry(self):
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR02", e.SMALL_IN)
        os.mkdir(self.path("DIR01.BAK"))
        self.write("LIST", b"DIR01\r\nDIR02\r\n")
        result = self.run_vx("-A", "@LIST", rc=e.lib.NOT_ALL_CLEANED)
        expected = out().using_list("LIST")
        expected.backup("DIR01", "DIR01.BAK").backup_failed("DIR01.BAK")
        expected.pass_start("DIR02", "DIR02.BAK").totals(3, 2)
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.read("DIR01"), e.SMALL_IN)
        self.assertEqual(self.read("DIR02"), e.SMALL_OUT)

    def test_backup_or_temporary_file_without_write_bits(self):
        read_only = stat.S_IRUSR | stat.S_IRGRP
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR01.BAK", b"old backup\r\n")
        os.chmod(self.path("DIR01.BAK"), read_only)
        result = self.run_vx("-A", "DIR01", rc=e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().backup(
            "DIR01", "DIR01.BAK").backup_failed("DIR01.BAK"))
        self.assertEqual(self.read("DIR01.BAK"), b"old backup\r\n")
        self.assertEqual(self.names(), ["DIR01", "DIR01.BAK"])

        os.chmod(self.path("DIR01.BAK"), stat.S_IRWXU)
        self.write("DIR01.TMP", b"old temporary\r\n")
        os.chmod(self.path("DIR01.TMP"), read_only)
        result = self.run_vx("-A", "DIR01", rc=e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().backup(
            "DIR01", "DIR01.BAK").temp_failed("DIR01.TMP"))
        self.assertEqual(self.read("DIR01"), e.SMALL_IN)
        # The temporary file is had before the backup is made.
        self.assertEqual(self.read("DIR01.BAK"), b"old backup\r\n")
        self.assertEqual(self.read("DIR01.TMP"), b"old temporary\r\n")

    def test_filedir_changed_during_the_pass_is_not_replaced(self):
        # The key bytes come through a pipe of the test's own, so that the
        # FileDir can be changed while the pass waits for its first poll.
        self.write("DIR01", e.SMALL_IN)
        child = subprocess.Popen(e.lib.command("-A", "-B", "DIR01"),
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, cwd=self.dir,
                                 env=e.child_env())
        started = out().processing("DIR01").bytes()
        seen = b""
        deadline = time.monotonic() + 10
        try:
            while not seen.endswith(started) and time.monotonic() < deadline:
                ready, _, _ = select.select([child.stdout], [], [], 0.1)
                if ready:
                    chunk = os.read(child.stdout.fileno(), 4096)
                    if not chunk:
                        break
                    seen += chunk
            self.assertEqual(seen, started)
            with open(self.path("DIR01"), "ab") as f:
                f.write(b"ADDED BY THE BOARD\r\n")
            child.stdin.write(b" " * 100)
            child.stdin.close()
            rest = child.stdout.read()
            self.assertEqual(child.wait(timeout=10), e.lib.NOT_ALL_CLEANED)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
            child.stdout.close()
        self.assertOutput(seen + rest, out().processing("DIR01")
                          .copy_back_failed("DIR01.TMP", "DIR01"))
        self.assertEqual(self.read("DIR01"),
                         e.SMALL_IN + b"ADDED BY THE BOARD\r\n")
        self.assertEqual(self.names(), ["DIR01", "DIR01.TMP"])

    def test_a_filedir_that_could_not_be_replaced_is_refused_at_once(self):
        # Read-only: neither a backup nor a temporary file is made, where
        # the whole pass once ran only to fail at the copy back.
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR01.TMP", b"old temporary\r\n")
        os.chmod(self.path("DIR01"), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        reason = ("read-only: the file has no write permission bit\n")
        result = self.run_vx("-A", "DIR01", rc=e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().open_failed("DIR01"))
        self.assertEqual(result.stderr, (
            "veldrix: cannot open 'DIR01' (%s): "
            % e.lib.host_path(self.path("DIR01"))
            + reason).encode())
        self.assertEqual(self.read("DIR01"), e.SMALL_IN)
        self.assertEqual(self.read("DIR01.TMP"), b"old temporary\r\n")
        self.assertEqual(self.names(), ["DIR01", "DIR01.TMP"])
        # A preview says that a run would refuse it.
        result = self.run_vx("--dry-run", "-A", "DIR01",
                             rc=e.lib.NOT_ALL_CLEANED)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, (
            "veldrix: a run would not clean 'DIR01' (%s): "
            % e.lib.host_path(self.path("DIR01")) + reason).encode())
        self.assertEqual(self.names(), ["DIR01", "DIR01.TMP"])

    def test_a_refused_filedir_in_a_list_lets_the_others_be_cleaned(self):
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR02", e.SMALL_IN)
        os.chmod(self.path("DIR01"), stat.S_IRUSR)
        self.write("LIST", b"DIR01\r\nDIR02\r\n")
        result = self.run_vx("-A", "@LIST", rc=e.lib.NOT_ALL_CLEANED)
        expected = out().using_list("LIST").open_failed("DIR01")
        expected.pass_start("DIR02", "DIR02.BAK").totals(3, 2)
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.read("DIR01"), e.SMALL_IN)
        self.assertEqual(self.read("DIR02"), e.SMALL_OUT)
        self.assertEqual(self.names(),
                         ["DIR01", "DIR02", "DIR02.BAK", "LIST"])

if __name__ == "__main__":
    e.main()
