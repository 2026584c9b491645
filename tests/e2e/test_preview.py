"""--dry-run: the diff it prints, applied with patch to the FileDir's lines
as read, gives exactly what a run with the same options writes; the
preview changes no file, needs no keys and no lock."""

import fcntl
import os
import re
import shutil
import subprocess
import sys
import unittest

import e2e_common as e
from e2e_common import E2ETestCase

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                    os.pardir, os.pardir)
COUNTS = re.compile(rb"Records processed in '(?P<name>[^']*)': (?P<records>\d+) \n"
                    rb"Comments removed in '(?P=name)': (?P<comments>\d+) \n")
TOTALS = re.compile(rb"Total records processed: (\d+) \n"
                    rb"Total comments removed: (\d+) \n\Z")
RUN_TOTALS = re.compile(rb"Total records processed: (\d+) \r\n"
                        rb"Total comments removed: (\d+) \r\n\Z")


def as_read(data):
    """The lines of a FileDir as the run reads them, each ended by LF: the
    text ends at a Ctrl-Z, NUL bytes are dropped, and CR LF, CR and LF each
    end a line."""
    data = data.split(b"\x1a", 1)[0].replace(b"\0", b"")
    lines = re.split(rb"\r\n|\r|\n", data)
    if lines[-1] == b"":
        lines.pop()
    return b"".join(line + b"\n" for line in lines)


class Preview(E2ETestCase):
    run_timeout = 120

    def preview(self, options, name, rc=e.lib.DONE):
        """Runs the preview with no keys at all: a run would stop at its
        first key poll."""
        before = {n: self.read(n) for n in self.names()}
        result = self.run_vx("--dry-run", *options, name, stdin=b"", rc=rc)
        after = {n: self.read(n) for n in self.names()}
        self.assertEqual(after, before, "the preview changed files")
        return result

    def cleaned_by_run(self, options, data):
        """What a run with `options` makes of `data`, with its totals."""
        self.write("RUN", data)
        keys = b" " * (data.count(b"\n") + data.count(b"\r") + 16)
        result = self.run_vx(*options, "-B", "RUN", stdin=keys)
        totals = RUN_TOTALS.search(result.stdout)
        self.assertIsNotNone(totals, result.stdout[-300:])
        cleaned = self.read("RUN")
        os.remove(self.path("RUN"))
        return cleaned.replace(b"\r\n", b"\n"), totals.groups()

    def apply(self, diff, data):
        """`diff` applied with patch to the lines of `data` as read."""
        self.write("PATCHED", as_read(data))
        if diff:
            done = subprocess.run(["patch", "-s", "--no-backup-if-mismatch",
                                   "PATCHED"], input=diff, cwd=self.dir,
                                  capture_output=True)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        patched = self.read("PATCHED")
        os.remove(self.path("PATCHED"))
        return patched

    def check(self, options, data, name="DIR01"):
        """The preview of `data` as FileDir `name`, against a run. Returns
        the preview's diff."""
        self.write(name, data)
        result = self.preview(options, name)
        self.assertEqual(result.stderr, b"")
        counts = COUNTS.search(result.stdout)
        self.assertIsNotNone(counts, result.stdout[-300:])
        self.assertEqual(counts.group("name"), name.encode())
        diff = result.stdout[:counts.start()]
        self.assertEqual(TOTALS.search(result.stdout).groups(),
                         counts.group("records", "comments"))
        if diff:
            self.assertTrue(diff.startswith(
                b"--- %s\n+++ %s (cleaned)\n@@ -" % ((name.encode(),) * 2)))
        cleaned, totals = self.cleaned_by_run(options, data)
        self.assertEqual(counts.group("records", "comments"), totals)
        self.assertEqual(self.apply(diff, data), cleaned)
        os.remove(self.path(name))
        return diff

    def test_the_sample_filedir_is_the_diff_that_diff_prints(self):
        with open(os.path.join(ROOT, "examples", "DIR01"), "rb") as f:
            data = f.read()
        for options in (["-A", "-U"], ["-N"], ["-S", "-U"], ["-F", "-L"]):
            with self.subTest(options=options):
                diff = self.check(options, data)
                self.assertNotEqual(diff, b"")
                # The sample's lines are all different, so the alignment is
                # the only one, and diff -u gives the same hunks.
                self.write("A", as_read(data))
                self.write("B", self.cleaned_by_run(options, data)[0])
                expected = subprocess.run(["diff", "-u", "A", "B"],
                                          cwd=self.dir, capture_output=True)
                self.assertEqual(diff.split(b"\n")[2:],
                                 expected.stdout.split(b"\n")[2:])

    def test_a_rules_file_is_previewed_as_the_run_applies_it(self):
        self.write("RULES", b"# the peers' lines\r\ncut ULed by\r\n"
                            b"rest U/L:\r\nline -> DizIt\r\n"
                            b"line Download Count:\r\n")
        with open(os.path.join(ROOT, "examples", "DIR01"), "rb") as f:
            data = f.read()
        fields = "PEERS.ZIP     12345  01-12-93"
        data += e.filedir([
            e.primary(fields, "Great games. Newest: 01/12/93 ULed by Kim ok"),
            e.continuation("-> DizIt v2.1"),
            e.continuation("Download Count: 12 Oldest: 01/01/90"),
            e.continuation("Klondike and more U/L: Kim 01/12/93"),
            e.primary(fields, "Chess (Last Revised: 12/30/92) ULed by Kim"),
            e.continuation("Dropped after the cut that ended its line"),
            e.continuation("Kept"),
        ])
        texts = (b"ULed by", b"U/L:", b"-> DizIt", b"Download Count:")
        for options in (["--phrases=RULES"], ["-A", "-U", "--phrases=RULES"],
                        ["--phrases=RULES", "-N"]):
            with self.subTest(options=options):
                diff = self.check(options, data)
                lines = diff.split(b"\n")
                for text in texts:
                    self.assertTrue(any(line.startswith(b"-") and text in line
                                        for line in lines), text)
                    self.assertFalse(any(text in line and not
                                         line.startswith(b"-")
                                         for line in lines), text)

    def test_a_large_generated_filedir(self):
        subprocess.run([sys.executable, os.path.join(ROOT, "bench",
                                                     "make_filedir.py"),
                        "--entries", "20000", self.path("BIG")],
                       check=True, capture_output=True)
        data = self.read("BIG")
        os.remove(self.path("BIG"))
        for options in (["-A", "-U"], ["-O"]):
            with self.subTest(options=options):
                self.check(options, data)

    def test_hunks_cut_at_their_size_bound_still_apply(self):
        # Every line changes (its trailing spaces go) in two long runs, so
        # each run makes hunks far beyond the bound, with a few unchanged
        # lines between them.
        changed = b"".join(b"FILE%05d.ZIP  100  01-01-93 Desc %d   \r\n"
                           % (i, i) for i in range(15000))
        kept = b"".join(b"KEPT%d\r\n" % i for i in range(5))
        diff = self.check(["-U"], b"KEPT\r\n" + changed + kept + changed)
        self.assertGreater(diff.count(b"\n@@ -"), 4)

    def test_line_ends_and_byte_rules(self):
        line = e.primary("A.ZIP  1000  01-01-93", "Fun Newest: 01/12/93 ok")
        more = e.continuation("More text   ")
        cases = {
            "empty": b"",
            "only line ends": b"\r\n\n\r",
            "LF only": (line + "\n" + more + "\n").encode(),
            "CR only": (line + "\r" + more + "\r").encode(),
            "mixed": (line + "\r\n" + more + "\r" + line + "\n").encode(),
            "no last line end": (line + "\r\n" + more).encode(),
            "NUL bytes": (line[:10] + "\0" + line[10:] + "\r\n\0" + more
                          + "\r\n").encode(),
            "Ctrl-Z": (line + "\r\n" + more + "\x1a" + line + "\r\n").encode(),
            # Lines whose only change is their line end are no change.
            "unchanged": b"HEADER\nNothing here\rMore\r\nLast",
            "bytes 128 to 255": b"\x80\xff Newest: 01/12/93 " * 3 + b"\r\n",
        }
        for what, data in cases.items():
            with self.subTest(what):
                diff = self.check(["-A", "-U"], data)
                if what in ("empty", "unchanged"):
                    self.assertEqual(diff, b"")

    def test_a_list_previews_each_entry_and_goes_on_after_one_missing(self):
        self.write("DIR01", e.SAMPLE_IN)
        self.write("DIR02", e.SMALL_IN)
        self.write("LIST", "DIR01\r\nMISSING\r\n  DIR02\r\n")
        result = self.preview(["-A"], "@LIST", rc=e.lib.NOT_ALL_CLEANED)
        # What the run shows on standard output, and why.
        self.assertEqual(result.stderr.count(b"\n"), 2)
        self.assertIn(b"'MISSING'", result.stderr)
        self.assertIn(b"no such file", result.stderr)
        sections = COUNTS.split(result.stdout)
        # diff, name, records, comments for each FileDir, then the totals.
        self.assertEqual(sections[1::4], [b"DIR01", b"DIR02"])
        self.assertEqual(self.apply(sections[0], e.SAMPLE_IN),
                         e.SAMPLE_OUT.replace(b"\r\n", b"\n"))
        self.assertEqual(self.apply(sections[4], e.SMALL_IN),
                         e.SMALL_OUT.replace(b"\r\n", b"\n"))
        self.assertEqual(sections[2:4], [b"%d" % e.SAMPLE_RECORDS,
                                         b"%d" % e.SAMPLE_COMMENTS])
        self.assertEqual(sections[-1], b"Total records processed: %d \n"
                         b"Total comments removed: %d \n"
                         % (e.SAMPLE_RECORDS + e.SMALL_RECORDS,
                            e.SAMPLE_COMMENTS + e.SMALL_COMMENTS))

    @e.lib.posix_only("flock")
    def test_a_filedir_that_another_run_holds_is_read_all_the_same(self):
        self.write("DIR01", e.SMALL_IN)
        with open(self.path("DIR01"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            result = self.preview(["-A"], "DIR01")
            self.assertIn(b"Total comments removed: 2 \n", result.stdout)
            # A run is refused the same FileDir meanwhile.
            self.run_vx("-A", "DIR01", rc=e.lib.NOT_ALL_CLEANED)
        # And the preview left no lock behind.
        with open(self.path("DIR01"), "rb") as free:
            fcntl.flock(free, fcntl.LOCK_EX | fcntl.LOCK_NB)


if __name__ == "__main__":
    e.main()
