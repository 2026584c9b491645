"""List mode: one pass for every entry of a list file, totals over all."""

import os

import e2e_common as e
from e2e_common import E2ETestCase, out


def small_pass(console, path, backup=True):
    return console.pass_start(path, path + ".BAK" if backup else None)


class ListEntries(E2ETestCase):
    def test_lists_without_entries_give_zero_totals(self):
        for content in (b"", b"\r\n", b"\r\n   \r\n\r\n      ", b"  \r\n \r\n"):
            with self.subTest(content=content):
                self.write("LIST", content)
                result = self.run_vx("-A", "@LIST", stdin=b"")
                self.assertOutput(result.stdout,
                                  out().using_list("LIST").totals(0, 0))
                self.assertEqual(self.names(), ["LIST"])

    def test_spaces_around_an_entry_are_removed_and_tabs_kept(self):
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR02", e.SMALL_IN)
        self.write("DIR03", e.SMALL_IN)
        self.write("LIST", b"   DIR01   \r\n\tDIR02\r\nDIR03\t\r\n")
        result = self.run_vx("-A", "@LIST", rc=e.lib.NOT_ALL_CLEANED)
        expected = out().using_list("LIST")
        small_pass(expected, "DIR01")
        expected.open_failed("\tDIR02").open_failed("DIR03\t")
        expected.totals(3, 2)
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
        self.assertEqual(self.read("DIR02"), e.SMALL_IN)
        self.assertEqual(self.read("DIR03"), e.SMALL_IN)
        self.assertEqual(self.names(),
                         ["DIR01", "DIR01.BAK", "DIR02", "DIR03", "LIST"])

    def test_small_letters_are_kept_and_shown(self):
        self.write("dir01", e.SMALL_IN)
        self.write("list", b"dir01\r\n")
        result = self.run_vx("-A", "@list")
        expected = small_pass(out().using_list("LIST"), "dir01").totals(3, 2)
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.names(), ["dir01", "dir01.BAK", "list"])
        self.assertEqual(self.read("dir01"), e.SMALL_OUT)
        self.assertEqual(self.read("dir01.BAK"), e.SMALL_IN)

    def test_filedir_on_the_command_line_is_ignored_with_a_list(self):
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR02", e.SMALL_IN)
        self.write("LIST", b"DIR01\r\n")
        result = self.run_vx("-A", "DIR02", "@LIST", "-B")
        expected = small_pass(out().using_list("LIST"), "DIR01", False)
        self.assertOutput(result.stdout, expected.totals(3, 2))
        self.assertEqual(result.stderr, b"veldrix: FileDir 'DIR02' given"
                         b" beside the list '@LIST': the list wins, and the"
                         b" FileDir is not cleaned\n")
        self.assertEqual(self.read("DIR02"), e.SMALL_IN)
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT)

    def test_last_list_word_wins(self):
        self.write("DIR01", e.SMALL_IN)
        self.write("L1", b"NOPE\r\n")
        self.write("L2", b"DIR01\r\n")
        result = self.run_vx("@L1", "-A", "@L2", "-B")
        expected = small_pass(out().using_list("L2"), "DIR01", False)
        self.assertOutput(result.stdout, expected.totals(3, 2))

    def test_entries_are_not_options_or_lists(self):
        self.write("LIST", b"-A\r\n@LIST\r\n")
        result = self.run_vx("-A", "@LIST", rc=e.lib.NOT_ALL_CLEANED)
        expected = out().using_list("LIST").open_failed("-A")
        expected.open_failed("@LIST").totals(0, 0)
        self.assertOutput(result.stdout, expected)


class FailuresInAList(E2ETestCase):
    def test_missing_entry_is_reported_and_the_rest_cleaned(self):
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR03", e.SMALL_IN)
        self.write("LIST", b"DIR01\r\nDIR02\r\nDIR03\r\n")
        result = self.run_vx("-A", "@LIST", rc=e.lib.NOT_ALL_CLEANED)
        expected = small_pass(out().using_list("LIST"), "DIR01")
        expected.open_failed("DIR02")
        small_pass(expected, "DIR03").totals(6, 4)
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
        self.assertEqual(self.read("DIR03"), e.SMALL_OUT)
        self.assertEqual(self.names(), ["DIR01", "DIR01.BAK", "DIR03",
                                        "DIR03.BAK", "LIST"])

    def test_none_openable_still_ends_with_the_totals(self):
        os.mkdir(self.path("ADIR"))
        self.write("LIST", b"NOPE1\r\nADIR\r\nNODIR\\X\r\n")
        result = self.run_vx("-A", "@LIST", stdin=b"", rc=e.lib.NOT_ALL_CLEANED)
        expected = out().using_list("LIST")
        for name in ("NOPE1", "ADIR", "NODIR\\X"):
            expected.open_failed(name)
        self.assertOutput(result.stdout, expected.totals(0, 0))
        self.assertEqual(self.names(), ["ADIR", "LIST"])

    def test_names_with_interpreter_or_bad_characters_fail_at_the_open(self):
        names = ["A B", "A&B", "A^B", "A`B", "A$B", "A'B", "A(B", "A)B",
                 "A%B", "A!B", "A+B", "A,B", "A;B", "A<B", "A=B", "A>B",
                 "A[B", "A]B", "A|B", 'A"B', "A*B", "A?B",
                 "dir:01"]
        for name in names:
            self.write(name, e.SMALL_IN)
        self.write("LIST", "".join(name + "\r\n" for name in names))
        result = self.run_vx("-A", "@LIST", rc=e.lib.NOT_ALL_CLEANED)
        expected = out().using_list("LIST")
        for name in names:
            expected.open_failed(name)
        self.assertOutput(result.stdout, expected.totals(0, 0))
        self.assertEqual(self.names(), sorted(names + ["LIST"]))
        for name in names:
            self.assertEqual(self.read(name), e.SMALL_IN, name)

    def test_entries_ending_in_a_line_feed_alone_are_entries_of_their_own(self):
        # A list written on POSIX ends its lines in LF alone.
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR02", e.SMALL_IN)
        self.write("LIST", b"DIR01\nDIR02\n")
        result = self.run_vx("-A", "-B", "@LIST")
        expected = out().using_list("LIST")
        small_pass(expected, "DIR01", backup=False)
        small_pass(expected, "DIR02", backup=False)
        self.assertOutput(result.stdout, expected.totals(
            2 * e.SMALL_RECORDS, 2 * e.SMALL_COMMENTS))
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
        self.assertEqual(self.read("DIR02"), e.SMALL_OUT)

    def test_list_that_cannot_be_opened(self):
        self.write("L&ST", b"DIR01\r\n")
        self.write("DIR01", e.SMALL_IN)
        for word, shown in (("@NOLIST", "NOLIST"), ("@L&ST", "L&ST"),
                            ("@", "")):
            with self.subTest(word=word):
                result = self.run_vx("-A", word, rc=e.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout,
                                  out().using_list(shown).list_failed(shown))
                self.assertEqual(self.names(), ["DIR01", "L&ST"])

    def test_temporary_file_failure_goes_on_with_the_next_entry(self):
        self.write("DIR01.TMP", e.SMALL_IN)
        self.write("DIR02", e.SMALL_IN)
        self.write("LIST", b"DIR01.TMP\r\nDIR02\r\n")
        result = self.run_vx("-A", "@LIST", rc=e.lib.NOT_ALL_CLEANED)
        expected = out().using_list("LIST").backup("DIR01.TMP", "DIR01.BAK")
        expected.temp_failed("DIR01.TMP")
        small_pass(expected, "DIR02").totals(3, 2)
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.read("DIR01.TMP"), e.SMALL_IN)
        self.assertEqual(self.read("DIR02"), e.SMALL_OUT)


class BackupsOfAList(E2ETestCase):
    def test_entries_from_the_parent_folder_each_keep_their_backup(self):
        self.write("D1", e.SMALL_IN)
        self.write("D2", e.filedir([e.primary("B.ZIP", "Two")]))
        self.write("sub/LIST", "..\\D1\r\n..\\D2\r\n")
        self.run_vx("-A", "@LIST", cwd=self.path("sub"))
        self.assertEqual(self.read("D1.BAK"), e.SMALL_IN)
        self.assertEqual(self.read("D2.BAK"),
                         e.filedir([e.primary("B.ZIP", "Two")]))
        self.assertEqual(self.names(), ["D1", "D1.BAK", "D2", "D2.BAK", "sub"])


class Repeats(E2ETestCase):
    def test_same_filedir_twice_is_processed_and_counted_twice(self):
        self.write("DIR01", e.SMALL_IN)
        self.write("LIST", b"DIR01\r\ndir01\r\n")
        result = self.run_vx("-A", "-B", "@LIST")
        expected = out().using_list("LIST")
        small_pass(expected, "DIR01", False)
        small_pass(expected, "dir01", False).totals(6, 2)
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
        self.assertEqual(self.names(), ["DIR01", "LIST"])

    def test_skip_next_does_not_reach_into_the_next_filedir(self):
        # The first FileDir ends with a cut that would drop the next
        # continuation line; the second begins with one.
        ends_with_cut = e.filedir([e.primary("A.ZIP", "Game Newest: 01/12/93")])
        starts_with_continuation = e.filedir([e.continuation("Keep me")])
        self.write("DIR01", ends_with_cut)
        self.write("DIR02", starts_with_continuation)
        self.write("LIST", b"DIR01\r\nDIR02\r\n")
        result = self.run_vx("-N", "-B", "@LIST")
        expected = out().using_list("LIST")
        small_pass(expected, "DIR01", False)
        small_pass(expected, "DIR02", False).totals(2, 1)
        self.assertOutput(result.stdout, expected)
        self.assertEqual(self.read("DIR01"),
                         e.filedir([e.primary("A.ZIP", "Game")]))
        self.assertEqual(self.read("DIR02"), starts_with_continuation)


if __name__ == "__main__":
    e.main()
