"""Hostile names in the list file and on the command line: names that a
shell would read as syntax, DOS-bad characters, control bytes, very long
names. Each one fails at the open with the open's message (a list that
holds a control byte is refused whole), nothing but the files a pass names
is created or removed, and no such name ever reaches the command
interpreter."""

import os
import stat
import subprocess
import tempfile
import unittest

import faults_common as f
from faults_common import FaultTestCase, out

SMALL = [
    (f.primary("A.ZIP  1000  01-01-93", "Fun game Newest: 01/12/93 ok"),
     f.primary("A.ZIP  1000  01-01-93", "Fun game ok")),
    (f.continuation("More text"), f.continuation("More text")),
    (f.primary("B.ZIP  2000  01-02-93", "Tool Old: 01/01/90 nice"),
     f.primary("B.ZIP  2000  01-02-93", "Tool nice")),
]
SMALL_IN = f.filedir(line for line, _ in SMALL)
SMALL_OUT = f.filedir(kept for _, kept in SMALL)

# List entries that must fail at the open. Many of them would run the
# canary "touch PWNED" if a shell ever saw them.
BAD_ENTRIES = [
    b"DIR01;touch PWNED",
    b"$(touch PWNED)",
    b"`touch PWNED`",
    b"DIR01&&touch${IFS}PWNED",
    b"DIR01|touch${IFS}PWNED",
    b"DIR01>PWNED",
    b"DIR01>>PWNED",
    b"DIR01<DIR01",
    b"'DIR01'",
    b"\"DIR01\"",
    b"DIR01'$(touch${IFS}PWNED)'",
    b"DIR01 touch PWNED",
    b"%PATH%",
    b"DIR01!!",
    b"DIR(01)",
    b"DIR01^",
    b"DIR[01]",
    b"DIR+01",
    b"DIR,01",
    b"DIR=01",
    b"DIR*",
    b"DIR0?",
    b"DIR01:x",
    b"X:DIR01",
    b"DIR01\ttouch",
    b"A" * 220,
    b"SUB/" * 60 + b"DIR01",
    # Spaces around an entry go, but the entry keeps the bad byte inside.
    b"  DIR01\t  ",
]

# Entries holding control bytes other than the tab: no text list holds
# them, so a list with one of them is no list.
CONTROL_ENTRIES = [
    b"DIR\x01\x02\x1b[2J",
    b"DIR01\x7f\x1f",
    b"DIR01\x0bPWNED",
]

# A name with bytes above 127 is an ordinary name.
HIGH_NAME = b"DIR\xe9\xff01"


def cannot_be_a_file_name(name):
    return b"/" in name or len(name) > 200


class HostileNames(FaultTestCase):
    def setUp(self):
        super().setUp()
        self.write("DIR01", SMALL_IN)
        self.write(HIGH_NAME, SMALL_IN)
        # Where the system can hold a file of a bad name, one is there: the
        # name is refused for what it is, not because nothing has it.
        for entry in BAD_ENTRIES:
            name = entry.strip(b" ")
            if not cannot_be_a_file_name(name):
                self.write(name, b"a file of a bad name\r\n")
        self.write("LIST", b"".join(
            e + b"\r\n" for e in [b"DIR01"] + BAD_ENTRIES + [HIGH_NAME]))

    def assertNoCanary(self, root):
        for directory, dirs, files in os.walk(os.fsencode(root)):
            for name in dirs + files:
                self.assertNotEqual(name.upper(), b"PWNED",
                                    os.path.join(directory, name))

    def expected_list_run(self):
        expected = out().using_list("LIST")
        expected.backup("DIR01", "DIR01.BAK").processing("DIR01")
        for entry in BAD_ENTRIES:
            expected.open_failed(entry.strip(b" "))
        expected.backup(HIGH_NAME, HIGH_NAME + b".BAK").processing(HIGH_NAME)
        return expected.totals(6, 4)

    def test_list_entries(self):
        before = f.snapshot(self.dir)
        result = self.run_vx("-A", "@LIST", rc=f.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, self.expected_list_run())
        self.assertNoCanary(self.dir)
        after = f.snapshot(self.dir)
        changed = {name for name in set(before) | set(after)
                   if before.get(name) != after.get(name)}
        self.assertEqual(changed, {b"DIR01", b"DIR01.BAK", HIGH_NAME,
                                   HIGH_NAME + b".BAK"})
        for name in (b"DIR01", HIGH_NAME):
            self.assertEqual(self.read(name), SMALL_OUT)
            self.assertEqual(self.read(name + b".BAK"), SMALL_IN)

    def test_a_list_holding_a_control_byte_is_refused_whole(self):
        for entry in CONTROL_ENTRIES:
            with self.subTest(entry=entry):
                self.write(entry, b"a file of a bad name\r\n")
                self.write("LIST", b"DIR01\r\n" + entry + b"\r\n")
                before = f.snapshot(self.dir)
                result = self.run_vx("-A", "@LIST", rc=f.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, out().using_list("LIST")
                                  .list_failed("LIST"))
                self.assertEqual(result.stderr.count(b"\n"), 1)
                self.assertIn(b"'LIST' is no list: it holds the control"
                              b" byte", result.stderr)
                self.assertEqual(f.snapshot(self.dir), before)
                self.assertNoCanary(self.dir)

    def test_names_never_reach_the_interpreter(self):
        # An interpreter of our own that only writes down what it is given.
        tools = tempfile.mkdtemp(prefix="vfi", dir="/tmp")
        self.addCleanup(f.remove_tree, tools)
        log = os.path.join(tools, "log")
        fake = os.path.join(tools, "fake.sh")
        with open(fake, "w") as script:
            script.write("#!/bin/sh\nfor word in \"$@\"; do"
                         " printf '[%%s]' \"$word\" >> %s; done\n"
                         "echo >> %s\n" % (log, log))
        os.chmod(fake, stat.S_IRWXU)
        open(log, "wb").close()

        before = f.snapshot(self.dir)
        result = self.run_vx("-A", "@LIST", env=f.child_env(COMSPEC=fake), rc=f.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, self.expected_list_run())
        self.assertNoCanary(self.dir)
        # The interpreter said every command succeeded but did nothing: the
        # FileDirs stay and their temporary files are left.
        after = f.snapshot(self.dir)
        changed = {name for name in set(before) | set(after)
                   if before.get(name) != after.get(name)}
        self.assertEqual(changed, {b"DIR01.TMP", HIGH_NAME + b".TMP"})
        with open(log, "rb") as written:
            self.assertEqual(written.read().split(b"\n"), [
                b"[/C][COPY DIR01 DIR01.BAK >NUL]",
                b"[/C][COPY DIR01.TMP DIR01 >NUL]",
                b"[/C][DEL DIR01.TMP >NUL]",
                b"[/C][COPY " + HIGH_NAME + b" " + HIGH_NAME + b".BAK >NUL]",
                b"[/C][COPY " + HIGH_NAME + b".TMP " + HIGH_NAME
                + b" >NUL]",
                b"[/C][DEL " + HIGH_NAME + b".TMP >NUL]",
                b""])

    def test_command_line_words(self):
        # The command tail arrives in capitals and loses bytes 0-31 before
        # it is split at spaces; what is left of each word is the name that
        # is opened.
        cases = [
            ("DIR01;>PWNED", b"DIR01;>PWNED"),
            ("$(>PWNED)", b"$(>PWNED)"),
            ("`>PWNED`", b"`>PWNED`"),
            ("DIR01&>PWNED", b"DIR01&>PWNED"),
            ("dir01|>pwned", b"DIR01|>PWNED"),
            ("DIR01<DIR01", b"DIR01<DIR01"),
            ("'DIR01'", b"'DIR01'"),
            ("\"DIR01\"", b"\"DIR01\""),
            ("(DIR01)", b"(DIR01)"),
            ("%DIR01%", b"%DIR01%"),
            ("DIR01!", b"DIR01!"),
            ("DIR01^>PWNED", b"DIR01^>PWNED"),
            ("DIR01=1", b"DIR01=1"),
            ("DIR+01", b"DIR+01"),
            ("DIR,01", b"DIR,01"),
            ("[DIR01]", b"[DIR01]"),
            ("DIR*", b"DIR*"),
            ("DIR0?", b"DIR0?"),
            # The tail holds 126 bytes: the word is cut, and still too long
            # once resolved.
            ("D" * 200, b"D" * 122),
        ]
        for word, name in cases:
            with self.subTest(word=word):
                if not cannot_be_a_file_name(name):
                    self.write(name, b"a file of a bad name\r\n")
                before = f.snapshot(self.dir)
                result = self.run_vx("-A", word, rc=f.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, out().open_failed(name))
                self.assertEqual(f.snapshot(self.dir), before)
                self.assertNoCanary(self.dir)

    def test_long_names_that_resolve(self):
        # A name short enough to open but too long for the interpreter's
        # command lines: the backup, or else the copy back, is refused
        # before anything is written, and the FileDir stays.
        name = b"L" * 60
        self.write(name, SMALL_IN)
        before = f.snapshot(self.dir)
        result = self.run_vx("-A", name, rc=f.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().backup(name, name + b".BAK")
                          .backup_failed(name + b".BAK"))
        self.assertEqual(f.snapshot(self.dir), before)

        result = self.run_vx("-A", "-B", name, rc=f.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().copy_back_failed(
            name + b".TMP", name))
        self.assertEqual(f.snapshot(self.dir), before)


class NotPlainFiles(FaultTestCase):
    """A name that leads to something other than a plain file must fail at
    the open, as a directory does, and never hang the run: a FIFO would
    block the open until some writer comes, and a device such as
    /dev/zero never ends, with no key poll on the way to let Escape in."""

    def run_bounded(self, *args):
        try:
            return f.run_binary(args, self.dir, stdin=f.keys(64), timeout=3)
        except subprocess.TimeoutExpired:
            self.fail("the run hangs")

    def test_fifo_as_list_entry(self):
        os.mkfifo(self.path("FIFO"))
        self.write("LIST", b"FIFO\r\n")
        result = self.run_bounded("-A", "@LIST")
        self.assertOutput(result.stdout, out().using_list("LIST")
                          .open_failed("FIFO").totals(0, 0))

    def test_fifo_as_list(self):
        os.mkfifo(self.path("FIFO"))
        result = self.run_bounded("-A", "@FIFO")
        self.assertOutput(result.stdout, out().using_list("FIFO").beep()
                          .text("ERROR! Could not open Input List file '")
                          .text("FIFO").line("'").line())

    def test_device_behind_a_link(self):
        os.symlink("/dev/zero", self.path("ZERO"))
        result = self.run_bounded("-A", "-B", "ZERO")
        self.assertOutput(result.stdout, out().open_failed("ZERO"))
        self.assertEqual(self.names(), [b"ZERO"])


class JunkFileDirs(FaultTestCase):
    """Whatever bytes a FileDir holds, it is rewritten exactly as the line
    reading rules and the record rules give it, by the model of the rules:
    here with -U alone."""

    def cleaned(self, data):
        expected, records, _ = f.lib.model_run(["-U"], data)
        return expected, records

    def check_rewritten(self, data):
        """The FileDir rewritten as the model says; or, where text follows
        its Ctrl-Z, left as it was, the cleaned lines in its .TMP."""
        self.write("DIR01", data)
        if os.path.exists(self.path("DIR01.BAK")):
            os.remove(self.path("DIR01.BAK"))
        expected, records = self.cleaned(data)
        refused = f.lib.text_after_ctrl_z(data)
        result = self.run_vx("-U", "DIR01", stdin=f.keys(records + 8),
                             rc=f.lib.NOT_ALL_CLEANED if refused else f.lib.DONE)
        console = out().backup("DIR01", "DIR01.BAK").processing("DIR01")
        if refused:
            self.assertOutput(result.stdout, console.copy_back_failed(
                "DIR01.TMP", "DIR01"))
            self.assertEqual(self.read("DIR01"), data)
            self.assertEqual(self.read("DIR01.TMP"), expected)
            self.assertEqual(self.read("DIR01.BAK"), data)
            self.assertEqual(self.names(),
                             [b"DIR01", b"DIR01.BAK", b"DIR01.TMP"])
            os.remove(self.path("DIR01.TMP"))
            return
        self.assertOutput(result.stdout, console.totals(records, 0))
        self.assertEqual(self.read("DIR01"), expected)
        self.assertEqual(self.read("DIR01.BAK"), data)
        self.assertEqual(self.names(), [b"DIR01", b"DIR01.BAK"])

    def test_binary_junk(self):
        import random
        rng = random.Random(4711)
        # Bytes of every value but Ctrl-Z, with line ends and NULs more
        # often than chance, then a Ctrl-Z and more junk, which the run
        # refuses to lose, or the padding that may end a file.
        pool = bytes(b for b in range(256) if b != 0x1a) + b"\0\r\n| " * 8
        head = bytearray(rng.choice(pool) for _ in range(200000))
        # A CR LF split by the 64 KiB block boundary, an LF CR split by the
        # next one, and a NUL between an LF and a CR at the third.
        head[65535:65537] = b"\r\n"
        head[131071:131073] = b"\n\r"
        head[196606:196609] = b"\n\0\r"
        tail = bytes(rng.randrange(256) for _ in range(5000))
        padding = bytes(rng.choice(b"\x1a\0\r\n") for _ in range(70000))
        for data in (bytes(head), bytes(head) + b"\x1a" + tail,
                     bytes(head[:70000]) + b"\x1a" + tail,
                     bytes(head[:70000]) + b"\x1a" + padding):
            with self.subTest(size=len(data)):
                self.check_rewritten(data)

    def test_read_rule_cases(self):
        cases = [
            b"",
            b"\x1a" * 100,
            b"\0" * 100,
            b"\r",
            b"\n\n\n",
            b"A\r\nB\r\n\0",
            b"A\n\rB\r\nC\r\r\nD\rE",
            b"A\r\n\x1a\r\nB\r\n",
            b"AB\x1aCD\r\n",
            b"AB\x1a\r\n\0\x1a",
        ]
        for data in cases:
            with self.subTest(data=data):
                self.check_rewritten(data)
        # What the rules give, spelt out for the cases the model might get
        # as wrong as the program.
        self.assertEqual(self.cleaned(b"\0" * 100), (b"\r\n", 1))
        self.assertEqual(self.cleaned(b"\x1a" * 100), (b"", 0))
        self.assertEqual(self.cleaned(b"A\n\rB\r\nC\r\r\nD\rE"),
                         (b"A\r\n\r\nB\r\nC\r\n\r\nD\r\nE\r\n", 7))

    def test_longest_line(self):
        # 32,766 bytes is the longest line read whole; NULs do not count.
        longest = b"X" * 32766
        for data in (longest + b"\r\nnext\r\n", b"next\r\n" + longest,
                     longest[:100] + b"\0" + longest[100:] + b"\r\n"):
            with self.subTest(size=len(data)):
                self.check_rewritten(data)

    def test_list_line_too_long_for_any_name_is_left_out(self):
        # A list line no name can be is an entry refused, not the end of
        # the run: the entries after it are cleaned.
        self.write("DIR01", SMALL_IN)
        for line in (b"X" * 32767, b" " * 20000 + b"Y" * 20000, b"Z" * 400000):
            with self.subTest(size=len(line)):
                self.write("LIST", line + b"\r\nDIR01\r\n")
                result = self.run_vx("-A", "-B", "@LIST",
                                     rc=f.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, out().using_list("LIST")
                                  .processing("DIR01").totals(3, 2))
                self.assertEqual(result.stderr,
                                 b"veldrix: line 1 of the list 'LIST' is"
                                 b" longer than 32,766 bytes, so it names no"
                                 b" FileDir: it is left out\n")
                self.assertEqual(self.read("DIR01"), SMALL_OUT)
                self.write("DIR01", SMALL_IN)

    def test_line_one_byte_too_long(self):
        data = b"first\r\n" + b"X" * 32767 + b"\r\nlast\r\n"
        self.write("DIR01", data)
        result = self.run_vx("-U", "DIR01", rc=f.lib.FATAL)
        self.assertFatal(result.stdout, out().backup("DIR01", "DIR01.BAK")
                         .processing("DIR01"), "Illegal function call")
        self.assertEqual(self.read("DIR01"), data)
        self.assertEqual(self.read("DIR01.BAK"), data)
        # The lines before the long one may be left in the temporary file.
        self.assertEqual(self.names(), [b"DIR01", b"DIR01.BAK", b"DIR01.TMP"])


if __name__ == "__main__":
    f.main()
