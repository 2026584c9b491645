"""The command line of the built binary: the usage screen, the two option
errors, how argv becomes the words, and which word wins."""

import e2e_common as e
from e2e_common import E2ETestCase, out


class UsageScreen(E2ETestCase):
    def test_runs_that_end_with_the_usage_screen(self):
        first = lambda: out().option_error(e.NO_TARGET)
        second = lambda: out().option_error(e.NO_OPTION)
        cases = [
            # Asked for with "?": all done. Anything else is a command line
            # that names nothing to do.
            ((), lambda: out().usage(), e.lib.BAD_COMMAND_LINE),
            (("   ",), lambda: out().usage(), e.lib.BAD_COMMAND_LINE),
            (("",), lambda: out().usage(), e.lib.BAD_COMMAND_LINE),
            (("-?",), lambda: out().usage(), e.lib.DONE),
            # "?" ends the reading at once: no validation, later words unread.
            (("-a", "dir01", "-?"), lambda: out().usage(), e.lib.DONE),
            (("dir01", "-?", "-x"), lambda: out().usage(), e.lib.DONE),
            (("-?", "~"), lambda: out().usage(), e.lib.DONE),
            (("-a",), first, e.lib.BAD_COMMAND_LINE),
            (("-A", "-U", "-B"), first, e.lib.BAD_COMMAND_LINE),
            (("dir01",), second, e.lib.BAD_COMMAND_LINE),
            (("-x", "dir01"), second, e.lib.BAD_COMMAND_LINE),
            (("-", "DIR01"), second, e.lib.BAD_COMMAND_LINE),
            (("-B", "DIR01"), second, e.lib.BAD_COMMAND_LINE),
            (("@LIST",), second, e.lib.BAD_COMMAND_LINE),
            # A tab joins words: -ADIR01 is one option word, no FileDir.
            (("-A\tDIR01",), first, e.lib.BAD_COMMAND_LINE),
            # A word of control characters alone is empty, and empties
            # the FileDir.
            (("DIR01", "\x01", "-A"), first, e.lib.BAD_COMMAND_LINE),
            (("-A", "DIR01", "\t"), first, e.lib.BAD_COMMAND_LINE),
            # The tail ends at the first carriage return.
            (("-A\rDIR01",), first, e.lib.BAD_COMMAND_LINE),
        ]
        for args, expected, rc in cases:
            with self.subTest(args=args):
                self.write("DIR01", e.SMALL_IN)
                result = self.run_vx(*args, rc=rc)
                self.assertOutput(result.stdout, expected())
                self.assertEqual(self.names(), ["DIR01"])
                self.assertEqual(self.read("DIR01"), e.SMALL_IN)

    def test_usage_screen_needs_no_key_poll(self):
        result = self.run_vx("-a", stdin_file="/dev/null", rc=e.lib.BAD_COMMAND_LINE)
        self.assertOutput(result.stdout, out().option_error(e.NO_TARGET))


class ArgumentsToWords(E2ETestCase):
    def small_run(self, shown, backup=True):
        expected = out().pass_start(shown, shown + ".BAK" if backup else None)
        return expected.totals(e.SMALL_RECORDS, e.SMALL_COMMENTS)

    def test_small_letters_become_capitals_and_find_the_file(self):
        for args in (("-a", "dir01"), ("-a dir01",), ("-a", "  dir01  "),
                     ("-a?", "dir01")):
            with self.subTest(args=args):
                self.write("dir01", e.SMALL_IN)
                for name in self.names():
                    if name != "dir01":
                        e.os.remove(self.path(name))
                result = self.run_vx(*args)
                self.assertOutput(result.stdout, self.small_run("DIR01"))
                # The file is found by the name DIR01; the new backup keeps
                # the spelling of the path formed from it.
                self.assertEqual(self.names(), ["DIR01.BAK", "dir01"])
                self.assertEqual(self.read("dir01"), e.SMALL_OUT)
                self.assertEqual(self.read("DIR01.BAK"), e.SMALL_IN)

    def test_a_name_is_kept_whole(self):
        # Every byte from 33 to 255 belongs to the word: the file named is
        # the one cleaned, and the file its name would become without the
        # tilde, the braces or a code-page-437 letter stays as it is.
        self.names_as_bytes = True
        cases = [
            # (word, file on disk, shown, the file a lossy word would name)
            (b"DIR~1", b"DIR~1", b"DIR~1", b"DIR1"),
            (b"dir0~1", b"DIR0~1", b"DIR0~1", b"DIR01"),
            (b"{X}", b"{X}", b"{X}", b"X"),
        ]
        # Under wine arguments and names pass through the host's UTF-8,
        # which has no lone byte from 128 to 255.
        if e.lib.TARGET != "windows":
            cases += [
                (b"AREA\x8e", b"AREA\x8e", b"AREA\x8e", b"AREA"),
                (b"\xe9t\xe9", b"\xe9t\xe9", b"\xe9T\xe9", b"T"),
            ]
        for word, on_disk, shown, other in cases:
            with self.subTest(word=word):
                for name in self.names():
                    e.os.remove(self.path(name))
                self.write(on_disk, e.SMALL_IN)
                self.write(other, e.SMALL_IN)
                result = self.run_vx("-A", "-B", word)
                self.assertOutput(result.stdout, self.small_run(shown,
                                                              False))
                self.assertEqual(self.read(on_disk), e.SMALL_OUT)
                self.assertEqual(self.read(other), e.SMALL_IN)
                self.assertEqual(self.names(), sorted([on_disk, other]))

    def test_a_bar_in_a_name_fails_at_the_open_and_touches_nothing(self):
        self.write("AB", e.SMALL_IN)
        self.write("A", e.SMALL_IN)
        result = self.run_vx("-A", "A|B", rc=e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().open_failed("A|B"))
        self.assertEqual(self.names(), ["A", "AB"])
        self.assertEqual(self.read("AB"), e.SMALL_IN)

    def test_the_list_name_is_kept_whole(self):
        self.write("LIST~1", "DIR01\r\n")
        self.write("LIST1", "DIR02\r\n")
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR02", e.SMALL_IN)
        result = self.run_vx("-A", "-B", "@list~1")
        expected = out().using_list("LIST~1").pass_start("DIR01")
        self.assertOutput(result.stdout, expected.totals(
            e.SMALL_RECORDS, e.SMALL_COMMENTS))
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
        self.assertEqual(self.read("DIR02"), e.SMALL_IN)

    def test_last_filedir_word_wins(self):
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR02", e.SMALL_IN)
        result = self.run_vx("DIR01", "DIR02", "-U")
        expected = out().pass_start("DIR02", "DIR02.BAK").totals(3, 0)
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.names(), ["DIR01", "DIR02", "DIR02.BAK"])
        self.assertEqual(self.read("DIR01"), e.SMALL_IN)

    def test_only_the_second_character_of_an_option_counts(self):
        self.write("DIR01", e.filedir([e.primary("A.ZIP", "Pack 12 Files - x")]))
        result = self.run_vx("-FOO", "-B", "DIR01")
        self.assertOutput(result.stdout,
                          out().pass_start("DIR01").totals(1, 1))
        self.assertEqual(self.read("DIR01"),
                         e.filedir([e.primary("A.ZIP", "Pack")]))

    def test_tail_is_cut_after_126_bytes(self):
        # " -A", " " and 118 X make 122 bytes: of " DIR01" only " DIR" is
        # left.
        self.write("DIR", e.SMALL_IN)
        self.write("DIR01", e.SMALL_IN)
        result = self.run_vx("-A", "X" * 118, "DIR01")
        self.assertOutput(result.stdout, self.small_run("DIR"))
        self.assertEqual(self.read("DIR01"), e.SMALL_IN)
        self.assertEqual(self.read("DIR"), e.SMALL_OUT)
        self.assertEqual(self.names(), ["DIR", "DIR.BAK", "DIR01"])

    def test_long_word_is_cut_and_printed_on_lines_of_its_own(self):
        result = self.run_vx("-A", "DIR01", "X" * 200, rc=e.lib.NOT_ALL_CLEANED)
        # The word keeps 116 X; too long for the rest of the line, it starts
        # a new one, and so does the closing quote behind it.
        expected = (out().bytes() +
                    b"\x07ERROR! Could not open PCBoard FileDir '\r\n" +
                    b"X" * 116 + b"\r\n'\r\n\r\n")
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.names(), [])

    def test_lone_at_sign_names_an_empty_list(self):
        result = self.run_vx("-A", "@", rc=e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout,
                          out().using_list("").list_failed(""))
        self.assertEqual(self.names(), [])

    def test_names_with_interpreter_characters_fail_at_the_open(self):
        for name in ("DIR(1)", "A&B", "A'B", "A$B", "A!B", "A%B", "A^B",
                     "A`B", "A+B", "A,B", "A=B", "A;B", "A[B]"):
            with self.subTest(name=name):
                for old in self.names():
                    e.os.remove(self.path(old))
                self.write(name, e.SMALL_IN)
                result = self.run_vx("-A", name, rc=e.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, out().open_failed(name))
                self.assertEqual(self.names(), [name])
                self.assertEqual(self.read(name), e.SMALL_IN)


class LongOptions(E2ETestCase):
    """A word beginning with -- is one of the long options, or a start of
    one that starts no other, or a faulty command line that touches
    nothing."""

    def fresh(self, *files):
        for name in self.names():
            e.os.remove(self.path(name))
        for name, data in files:
            self.write(name, data)

    def test_a_mistyped_long_option_does_nothing(self):
        # (arguments, the word as the note quotes it, the option it names)
        cases = [
            (("--dryrun", "-a", "DIR01"), "--dryrun", "--dry-run"),
            (("--dry_run", "-a", "DIR01"), "--dry_run", "--dry-run"),
            (("--dry-run=yes", "-a", "DIR01"), "--dry-run=yes", "--dry-run"),
            (("--bakup=numbered", "-a", "DIR01"), "--bakup=numbered",
             "--backup"),
            (("--helpme", "-a", "DIR01"), "--helpme", "--help"),
            (("--backu", "-a", "DIR01"), "--backu", "--backup"),
            (("--", "-a", "DIR01"), "--", "--help"),
            (("-a", "DIR01", "--restore"), "--restore", "--restore=WHICH"),
            (("-a", "DIR01", "--log"), "--log", "--log=FILE"),
            # Inside an argument, where the tail has it in capitals.
            (("-a --dryrun", "DIR01"), "--DRYRUN", "--dry-run"),
            (("-a --dry-run=yes DIR01",), "--DRY-RUN=YES", "--dry-run"),
            # After a "?" the reading is over; before one, the fault ends it.
            (("--dryrun", "-?"), "--dryrun", "--dry-run"),
        ]
        for args, word, option in cases:
            with self.subTest(args=args):
                self.fresh(("DIR01", e.SMALL_IN))
                result = self.run_vx(*args, rc=e.lib.BAD_COMMAND_LINE)
                self.assertOutput(result.stdout, out())
                self.assertEqual(self.names(), ["DIR01"])
                self.assertEqual(self.read("DIR01"), e.SMALL_IN)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith(b"veldrix: option word '"
                                                    + word.encode() + b"'"),
                                lines[0])
                self.assertIn(option.encode(), lines[0])
                self.assertTrue(lines[0].endswith(b"; nothing was done"))

    def test_a_mistyped_word_in_a_preview_prints_nothing(self):
        self.fresh(("DIR01", e.SMALL_IN))
        result = self.run_vx("--dry-run", "--dryrun", "-a", "DIR01",
                             rc=e.lib.BAD_COMMAND_LINE)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(self.names(), ["DIR01"])

    def test_a_start_of_a_long_option_is_that_option(self):
        for args in (("--dry", "-a", "DIR01"), ("--D", "-a", "DIR01"),
                     ("-a --dry", "DIR01")):
            with self.subTest(args=args):
                self.fresh(("DIR01", e.SMALL_IN))
                result = self.run_vx(*args, stdin=b"")
                self.assertTrue(result.stdout.startswith(b"--- "),
                                result.stdout[:200])
                self.assertEqual(self.names(), ["DIR01"])
                self.assertEqual(self.read("DIR01"), e.SMALL_IN)
                self.assertEqual(result.stderr, b"")

    def test_a_long_option_of_its_own_is_not_cut_with_the_tail(self):
        # " -A", a space and 107 X, " DIR01": 117 bytes, and " --dry-run"
        # would take the tail past 126 bytes, leaving "--DRY-RU" of it: a
        # run for real. Taken out of the tail, it is whole and counts not.
        self.fresh(("DIR01", e.SMALL_IN))
        result = self.run_vx("-A", "X" * 107, "DIR01", "--dry-run", stdin=b"")
        self.assertTrue(result.stdout.startswith(b"--- "), result.stdout[:200])
        self.assertEqual(self.names(), ["DIR01"])
        self.assertEqual(self.read("DIR01"), e.SMALL_IN)
        self.assertNotIn(b"cut", result.stderr)
        # The run with the same arguments but the preview reads the same
        # tail, so cleans the same FileDir.
        result = self.run_vx("-A", "X" * 107, "DIR01")
        self.assertOutput(result.stdout, out().pass_start(
            "DIR01", "DIR01.BAK").totals(e.SMALL_RECORDS, e.SMALL_COMMENTS))
        self.assertNotIn(b"cut", result.stderr)


class BackupWords(E2ETestCase):
    """The last of -B and the --backup words wins; without any, a replaced
    .BAK is kept as the next numbered one where numbered ones are there."""

    OLD = b"the backup before\r\n"
    FIRST = b"the first numbered backup\r\n"

    def fresh(self, *files):
        for name in self.names():
            e.os.remove(self.path(name))
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR01.BAK", self.OLD)
        for name, data in files:
            self.write(name, data)

    def test_the_last_backup_word_wins(self):
        kept = {"DIR01": e.SMALL_OUT, "DIR01.BAK": e.SMALL_IN,
                "DIR01.BAK.~1~": self.OLD}
        replaced = {"DIR01": e.SMALL_OUT, "DIR01.BAK": e.SMALL_IN}
        none = {"DIR01": e.SMALL_OUT, "DIR01.BAK": self.OLD}
        cases = [
            (("-B", "--backup=numbered"), kept),
            (("-B --backup=numbered",), kept),
            (("--backup=none", "--backup=numbered"), kept),
            (("--backup=numbered", "-B"), none),
            (("--backup=numbered", "--backup=simple"), replaced),
            (("--backup=numbered", "--backup=off"), none),
        ]
        for words, files in cases:
            with self.subTest(words=words):
                self.fresh()
                self.run_vx(*words, "-a", "DIR01")
                self.assertEqual({n: self.read(n) for n in self.names()},
                                 files)

    def test_without_a_backup_word_numbered_ones_go_on(self):
        self.fresh(("DIR01.BAK.~1~", self.FIRST))
        # VERSION_CONTROL is for --backup alone: not read here.
        env = e.child_env(VERSION_CONTROL="simple")
        self.run_vx("-a", "DIR01", env=env)
        self.assertEqual({n: self.read(n) for n in self.names()},
                         {"DIR01": e.SMALL_OUT, "DIR01.BAK": e.SMALL_IN,
                          "DIR01.BAK.~1~": self.FIRST,
                          "DIR01.BAK.~2~": self.OLD})
        # Where none are there, the .BAK is replaced, as it always was.
        self.fresh()
        self.run_vx("-a", "DIR01", env=e.child_env(VERSION_CONTROL="t"))
        self.assertEqual({n: self.read(n) for n in self.names()},
                         {"DIR01": e.SMALL_OUT, "DIR01.BAK": e.SMALL_IN})
        # With --backup alone it is.
        self.fresh(("DIR01.BAK.~1~", self.FIRST))
        self.run_vx("--backup", "-a", "DIR01", env=env)
        self.assertEqual({n: self.read(n) for n in self.names()},
                         {"DIR01": e.SMALL_OUT, "DIR01.BAK": e.SMALL_IN,
                          "DIR01.BAK.~1~": self.FIRST})


if __name__ == "__main__":
    e.main()
