"""--dry-run: the diff it prints, applied with patch to the FileDir's lines
as read, gives exactly what a run with the same options writes; the
preview changes no file, needs no keys and no lock."""

import fcntl
import os
import random
import re
import shlex
import shutil
import signal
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


def readme_recipe():
    """The README's commands that apply a preview with patch."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    blocks = re.findall(r"```sh\n(.*?)```", text, re.S)
    found = [b for b in blocks if "patch DIR01.LF" in b]
    assert len(found) == 1, "the README has no one recipe for patch"
    return found[0]


RECIPE = readme_recipe()


def as_read(data):
    """The lines of a FileDir as the run reads them, each ended by LF: the
    text ends at a Ctrl-Z; CR LF, CR and LF each end a line; NUL bytes are
    dropped from the lines they stand in (a NUL after the last line end is
    a line)."""
    lines = re.split(rb"\r\n|\r|\n", data.split(b"\x1a", 1)[0])
    if lines[-1] == b"":
        lines.pop()
    return b"".join(line.replace(b"\0", b"") + b"\n" for line in lines)


def beyond(data):
    """The note of what a run changes beyond the lines, by a plain reading
    of the byte rules; empty when nothing."""
    mark = data.find(b"\x1a")
    text = data if mark < 0 else data[:mark]
    crlf = text.count(b"\r\n")
    bare = text.count(b"\r") + text.count(b"\n") - 2 * crlf
    nuls = text.count(b"\0")
    parts = []

    def counted(n, one, several):
        return "%d %s" % (n, one if n == 1 else several)
    if bare:
        parts.append("makes %s CR LF" % counted(bare, "line end", "line ends"))
    if nuls:
        parts.append("drops " + counted(nuls, "NUL byte", "NUL bytes"))
    if text and text[-1:] not in (b"\r", b"\n"):
        parts.append("adds a line end after the last line")
    if mark >= 0:
        after = len(data) - mark - 1
        parts.append("drops the Ctrl-Z that ends the text" + (
            " and the %s after it" % counted(after, "byte", "bytes")
            if after else ""))
    if not parts:
        return b""
    said = ", ".join(parts[:-1]) + (" and " if len(parts) > 1 else "") + parts[-1]
    return ("veldrix: beyond the diff, a run over 'DIR01' %s\n" % said).encode()


def random_filedir(rng):
    """A FileDir with the bytes a board's FileDirs meet: comments to cut or
    not, every kind of line end, NULs, no last line end, a Ctrl-Z with the
    padding that may follow it or with more text."""
    descriptions = ["Great games. Newest: 01/12/93 Fun", "Files: 12 here",
                    "Uploaded by: Kim Ashdown", "A plain one", "Spaces   ",
                    "Utility (Last Revised: 12/30/92)", "01/12/93", "bytes",
                    "Caf\x82 \x1b[2J"]
    data = b""
    for _ in range(rng.randrange(12)):
        line = rng.choice([e.primary("A.ZIP  1000  01-01-93", ""),
                           e.continuation("")]) + rng.choice(descriptions)
        line = line.encode("latin-1")
        if rng.random() < 0.1:
            at = rng.randrange(len(line))
            line = line[:at] + b"\0" + line[at:]
        data += line + rng.choice([b"\r\n"] * 6 + [b"\n", b"\r", b"\r\r\n"])
    if data and rng.random() < 0.25:
        data = data[:-1]
    if rng.random() < 0.1:
        data += b"\0"
    if rng.random() < 0.25:
        data += b"\x1a" + bytes(rng.choice(b"\x1a\0\r\n")
                                for _ in range(rng.randrange(5)))
        if rng.random() < 0.3:
            data += b"MORE.ZIP  after the mark\r\n"
    return data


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
        """What a run with `options` makes of `data`, with its totals: the
        FileDir's lines, or those of its .TMP where it was not rewritten."""
        self.write("RUN", data)
        keys = b" " * (data.count(b"\n") + data.count(b"\r") + 16)
        refused = e.lib.text_after_ctrl_z(data)
        result = self.run_vx(*options, "-B", "RUN", stdin=keys,
                             rc=e.lib.NOT_ALL_CLEANED if refused
                             else e.lib.DONE)
        if refused:
            self.assertEqual(self.read("RUN"), data)
            cleaned, totals = self.read("RUN.TMP"), None
            os.remove(self.path("RUN.TMP"))
        else:
            totals = RUN_TOTALS.search(result.stdout)
            self.assertIsNotNone(totals, result.stdout[-300:])
            cleaned, totals = self.read("RUN"), totals.groups()
        os.remove(self.path("RUN"))
        return cleaned.replace(b"\r\n", b"\n"), totals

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

    def recipe(self, options, data):
        """The README's recipe for applying a preview, run on `data` as
        the FileDir DIR01 (with `options` for its -a): the lines it makes."""
        self.write("DIR01", data)
        script = RECIPE.replace("veldrix --dry-run -a ",
                                "veldrix --dry-run %s " % " ".join(options))
        veldrix = " ".join(shlex.quote(os.fsdecode(a))
                           for a in e.lib.command())
        done = subprocess.run(
            ["bash", "-c", "veldrix() { %s \"$@\" </dev/null; }\n%s"
             % (veldrix, script)], cwd=self.dir, capture_output=True,
            env=e.child_env())
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        lines = self.read("DIR01.LF")
        for name in ("DIR01", "DIR01.LF", "DIR01.diff"):
            os.remove(self.path(name))
        return lines

    def check(self, options, data, name="DIR01"):
        """The preview of `data` as FileDir `name`, against a run, and the
        README's recipe against the run. Returns the preview's diff."""
        self.write(name, data)
        refused = e.lib.text_after_ctrl_z(data)
        result = self.preview(options, name, rc=e.lib.NOT_ALL_CLEANED
                              if refused else e.lib.DONE)
        if refused:
            self.assertRegex(result.stderr, rb"\Aveldrix: a run would not "
                             rb"replace '%s': text follows a Ctrl-Z on line "
                             rb"\d+, [^\n]*\n\Z" % name.encode())
        elif name == "DIR01":
            self.assertEqual(result.stderr, beyond(data))
        counts = COUNTS.search(result.stdout)
        self.assertIsNotNone(counts, result.stdout[-300:])
        self.assertEqual(counts.group("name"), name.encode())
        diff = result.stdout[:counts.start()]
        # Refused, a single FileDir ends without totals, as in a run.
        totals = TOTALS.search(result.stdout)
        if refused:
            self.assertIsNone(totals)
        else:
            self.assertEqual(totals.groups(),
                             counts.group("records", "comments"))
        if diff:
            self.assertTrue(diff.startswith(
                b"--- %s\n+++ %s (cleaned)\n@@ -" % ((name.encode(),) * 2)))
        cleaned, totals = self.cleaned_by_run(options, data)
        if totals is not None:
            self.assertEqual(counts.group("records", "comments"), totals)
        self.assertEqual(self.apply(diff, data), cleaned)
        os.remove(self.path(name))
        self.assertEqual(self.recipe(options, data), cleaned)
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
        # A line of 32,500 bytes or more, cleaned, that crosses the end of
        # the first 64 KiB block.
        longest = e.primary("BIG.ZIP  1000  01-01-93",
                            "x" * 32480 + " Newest: 01/12/93 ")
        pad = (e.primary("PAD.ZIP  1000  01-01-93", "Nothing to cut")
               + "\r\n") * 1300
        cases = {
            "empty": b"",
            "only line ends": b"\r\n\n\r",
            "LF only": (line + "\n" + more + "\n").encode(),
            "CR only": (line + "\r" + more + "\r").encode(),
            "mixed": (line + "\r\n" + more + "\r" + line + "\n").encode(),
            "no last line end": (line + "\r\n" + more).encode(),
            "NUL bytes": (line[:10] + "\0" + line[10:] + "\r\n\0" + more
                          + "\r\n").encode(),
            "NUL after the last line end": (line + "\r\n\0").encode(),
            "a final Ctrl-Z": (line + "\r\n" + more + "\r\n\x1a").encode(),
            "padding after a Ctrl-Z": (line + "\r\n\x1a\x1a\0\r\n").encode(),
            "Ctrl-Z with text after it": (line + "\r\n" + more + "\x1a"
                                          + line + "\r\n").encode(),
            # Lines whose only change is their line end are no change.
            "unchanged": b"HEADER\nNothing here\rMore\r\nLast",
            "nothing to clean": b"HEADER\r\nNothing here\r\n",
            "bytes 128 to 255": b"\x80\xff Newest: 01/12/93 " * 3 + b"\r\n",
            "a 32,500-byte line across a block": (pad + longest + "\r\n"
                                                  + line).encode(),
        }
        for what, data in cases.items():
            with self.subTest(what):
                diff = self.check(["-A", "-U"], data)
                if what in ("empty", "unchanged", "nothing to clean"):
                    self.assertEqual(diff, b"")

    def test_random_filedirs(self):
        # The preview's diff, its note and its refusals against the run's
        # own, and the README's recipe, over FileDirs of every odd byte.
        rng = random.Random(22)
        for n in range(150):
            data = random_filedir(rng)
            options = rng.choice([["-A", "-U"], ["-N"], ["-U"], ["-S"]])
            with self.subTest(n=n, data=data, options=options):
                self.check(options, data)

    def test_a_reader_that_goes_away_ends_the_preview_at_once(self):
        subprocess.run([sys.executable, os.path.join(ROOT, "bench",
                                                     "make_filedir.py"),
                        "--entries", "20000", self.path("BIG")],
                       check=True, capture_output=True)
        # As `veldrix --dry-run -a -u BIG | head -1`: ended by SIGPIPE, as
        # diff is; on Windows, which has no such signal, with status 1.
        child = subprocess.Popen(e.lib.command("--dry-run", "-A", "-U", "BIG"),
                                 stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, cwd=self.dir,
                                 env=e.child_env())
        self.assertEqual(child.stdout.readline(), b"--- BIG\n")
        child.stdout.close()
        self.assertEqual(child.wait(timeout=30),
                         1 if e.lib.TARGET == "windows" else -signal.SIGPIPE)
        self.assertEqual(child.stderr.read(), b"")
        child.stderr.close()
        # A run's output is as it always was: it goes on and cleans.
        shutil.copy(self.path("BIG"), self.path("ORIGINAL"))
        with open(self.path("KEYS"), "wb") as keys:
            keys.write(b" " * 100000)
        with open(self.path("KEYS"), "rb") as keys:
            child = subprocess.Popen(e.lib.command("-A", "-B", "BIG"),
                                     stdin=keys, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL,
                                     cwd=self.dir, env=e.child_env())
            child.stdout.readline()
            child.stdout.close()
            self.assertEqual(child.wait(timeout=60), e.lib.DONE)
        self.assertNotEqual(self.read("BIG"), self.read("ORIGINAL"))

    @unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full")
    def test_an_output_that_cannot_be_written_is_no_success(self):
        self.write("DIR01", e.SAMPLE_IN)
        with open("/dev/full", "wb") as full:
            done = subprocess.run(e.lib.command("--dry-run", "-A", "DIR01"),
                                  stdin=subprocess.DEVNULL, stdout=full,
                                  stderr=subprocess.PIPE, cwd=self.dir,
                                  env=e.child_env(), timeout=60)
        self.assertEqual(done.returncode, e.lib.NOT_ALL_CLEANED)
        self.assertEqual(done.stderr, b"veldrix: standard output could not be "
                         b"written: the disk is full; the preview stopped "
                         b"there\n")

    @e.lib.posix_only("a pseudo-terminal")
    def test_a_terminal_gets_text_that_cannot_act_on_it(self):
        import pty
        self.write(b"CAF\x82", b"HEAD \x1b]0;x\x07 \x9b2J\r\n"
                   + e.SMALL_IN)
        # 9Bh starts a control sequence on an 8-bit terminal.
        self.write("LIST", b"NO\x9b2J\r\nCAF\x82\r\n")
        env = e.child_env(LANG="C.UTF-8", NO_COLOR="1")
        for name in ("LC_ALL", "LC_CTYPE"):
            env.pop(name, None)
        primary, secondary = pty.openpty()
        child = subprocess.Popen(e.lib.command("--dry-run", "-A", "@LIST"),
                                 stdin=subprocess.DEVNULL, stdout=secondary,
                                 stderr=secondary, cwd=self.dir, env=env)
        os.close(secondary)
        shown = b""
        while True:
            try:
                piece = os.read(primary, 65536)
            except OSError:
                break
            if not piece:
                break
            shown += piece
        os.close(primary)
        self.assertEqual(child.wait(timeout=30), e.lib.NOT_ALL_CLEANED)
        self.assertIn(b" HEAD ^[]0;x^G \xc2\xa22J", shown)
        self.assertIn("--- CAFé\r\r\n+++ CAFé (cleaned)\r\r\n".encode(),
                      shown)
        self.assertIn("Records processed in 'CAFé': 4".encode(), shown)
        self.assertIn(b"'NO\xc2\xa22J'", shown)
        # Only the console's own sequences: the scroll region, put back.
        self.assertNotIn(b"\x1b]", shown)
        self.assertNotIn(b"\x07", shown)
        self.assertNotIn(b"\x9b", shown)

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
