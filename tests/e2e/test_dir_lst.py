"""A conference's DIR.LST given as the list file: its fixed records are
read as the board wrote them, and the run is the one a text list of the
same entries gives, byte for byte. A file that is not quite a DIR.LST is
read as a text list when it is text, and is no list when it holds control
bytes; either way a note names the rule it breaks."""

import os
import re

import e2e_common as e
from e2e_common import E2ETestCase, out

SMALL_IN, SMALL_OUT = e.SMALL_IN, e.SMALL_OUT
LIST = "C:\\PCB\\MAIN\\DIR.LST"
LIST_HOST = "c/PCB/MAIN/DIR.LST"


def record(path, pad=b" ", sort=0, files=b"C:\\PCB\\FILES\\",
           description=b"Games of all kinds"):
    """One 96-byte record: the FileDir's path, the files' folder and the
    description, each padded at its end with `pad`, then the sort byte."""
    def field(text, size):
        text = e.as_bytes(text)
        assert len(text) <= size
        return text + pad * (size - len(text))
    return (field(path, 30) + field(files, 30) + field(description, 35)
            + bytes([sort]))


def text_entries(data):
    """The entries a text list of these bytes gives: Ctrl-Z ends the text,
    NULs are dropped, CR LF, CR or LF end a line, spaces around go."""
    data = data.split(b"\x1a")[0].replace(b"\0", b"")
    lines = re.split(rb"\r\n|\r|\n", data)
    return [line.strip(b" ") for line in lines if line.strip(b" ")]


def first_control(data):
    """Where the first byte that no text list holds stands, and its value:
    a control byte but the tab, CR and LF, or after a Ctrl-Z but the
    padding of NULs and Ctrl-Zs."""
    after_ctrl_z = False
    for offset, byte in enumerate(data):
        if byte == 0x1A:
            after_ctrl_z = True
        elif (byte < 32 or byte == 127) and byte not in b"\t\r\n" and not (
                after_ctrl_z and byte == 0):
            return offset, byte
    return None


def small_pass(console, path):
    return console.pass_start(path, path + ".BAK")


class DirLstAgainstTextList(E2ETestCase):
    """Each case runs twice in folders of its own that stand for drive C:
    once with the DIR.LST, once with a text list of `entries`, both at
    C:\\PCB\\MAIN\\DIR.LST."""

    FILEDIRS = ("c/PCB/MAIN/DIR1", "c/PCB/MAIN/DIR2", "c/PCB/DIR3")

    def run_list_in(self, root, data, rc, options=("-a", "-u")):
        """A run of the list `data` in the folder `root`/c, which stands for
        drive C:, its FileDirs written anew."""
        for name in self.FILEDIRS:
            self.write(os.path.join(root, name), SMALL_IN)
        self.write(os.path.join(root, LIST_HOST), data)
        drive = self.path(os.path.join(root, "c"))
        return self.run_vx(*options, "@" + LIST, cwd=drive, rc=rc,
                           env=e.child_env(VELDRIX_DRIVE_C=drive))

    def run_both(self, dir_lst, entries, rc=e.lib.DONE, options=("-a", "-u")):
        results, trees = [], []
        for root, data in (("binary", dir_lst),
                           ("text", b"".join(x + b"\r\n" for x in entries))):
            results.append(self.run_list_in(root, data, rc, options))
            trees.append(self.tree(self.path(os.path.join(root, "c"))))
        binary, text = results
        self.assertOutput(binary.stdout, text.stdout)
        self.assertEqual(trees[0], trees[1])
        return binary, text

    def tree(self, top):
        """Every file under `top` but the list, with its bytes."""
        files = {}
        for folder, _, names in os.walk(top):
            for name in names:
                full = os.path.join(folder, name)
                if not full.endswith(LIST_HOST):
                    with open(full, "rb") as f:
                        files[os.path.relpath(full, top)] = f.read()
        return files

    def test_three_areas_are_cleaned_as_the_board_names_them(self):
        # Padded with spaces, with NULs and with both; every sort type;
        # small letters kept, and ".." held at the drive's root.
        dir_lst = (record("C:\\PCB\\MAIN\\DIR1")
                   + record("c:\\pcb\\main\\dir2", pad=b"\0", sort=4)
                   + record(b"C:\\..\\PCB\\DIR3 \0 \0", sort=2))
        entries = [b"C:\\PCB\\MAIN\\DIR1", b"c:\\pcb\\main\\dir2",
                   b"C:\\..\\PCB\\DIR3"]
        binary, _ = self.run_both(dir_lst, entries)
        expected = out().using_list(LIST)
        for entry in entries:
            small_pass(expected, entry.decode())
        expected.totals(3 * e.SMALL_RECORDS, 3 * e.SMALL_COMMENTS)
        self.assertOutput(binary.stdout, expected)
        self.assertEqual(binary.stderr,
                         b"veldrix: the list '" + LIST.encode()
                         + b"' is read as a DIR.LST, the board's list of"
                         b" file areas: 3 FileDirs\n")
        for name in self.FILEDIRS:
            self.assertEqual(self.read(os.path.join("binary", name)),
                             SMALL_OUT)

    def test_empty_records_are_skipped_and_missing_areas_reported(self):
        dir_lst = (record("") + record("C:\\PCB\\MAIN\\DIR1")
                   + record(b"", pad=b"\0", sort=1)
                   + record("C:\\PCB\\MAIN\\NOSUCH", sort=3)
                   + record("C:\\PCB\\DIR3"))
        entries = [b"C:\\PCB\\MAIN\\DIR1", b"C:\\PCB\\MAIN\\NOSUCH",
                   b"C:\\PCB\\DIR3"]
        binary, _ = self.run_both(dir_lst, entries,
                                  rc=e.lib.NOT_ALL_CLEANED)
        expected = small_pass(out().using_list(LIST), "C:\\PCB\\MAIN\\DIR1")
        expected.open_failed("C:\\PCB\\MAIN\\NOSUCH")
        small_pass(expected, "C:\\PCB\\DIR3")
        expected.totals(2 * e.SMALL_RECORDS, 2 * e.SMALL_COMMENTS)
        self.assertOutput(binary.stdout, expected)
        self.assertIn(b"3 FileDirs", binary.stderr)

    def test_near_misses_holding_control_bytes_are_no_lists(self):
        # Their sort bytes of 0 are NULs, which no text list holds: nothing
        # is cleaned, and the one reason names the DIR.LST rule they break
        # when their size is one of whole records.
        good = (record("C:\\PCB\\MAIN\\DIR1") + record("C:\\PCB\\MAIN\\DIR2")
                + record("C:\\PCB\\DIR3"))
        cases = {
            "97 bytes": (record("C:\\PCB\\MAIN\\DIR1") + b" ", None),
            "one record and a byte short": (good[:-1], None),
            "a CR inside": (good[:150] + b"\r" + good[151:],
                            "record 2 holds a CR (at its byte 55)"),
            "an LF inside": (good[:70] + b"\n" + good[71:],
                             "record 1 holds an LF (at its byte 71)"),
            "sort byte 5": (good[:-1] + bytes([5]), "the sort byte of record 3"
                            " is 5, where a DIR.LST has 0 to 4"),
            "a control byte in a path":
                (record("C:\\PCB\\MAIN\\DIR\x01") + good, "the path of"
                 " record 1 holds the control byte 0x01 at byte 16"),
            "a NUL then text in a path":
                (good + record(b"C:\\PCB\\\0MAIN\\DIR1"), "the path of"
                 " record 4 holds the control byte 0x00 at byte 8"),
            "400 records, the last with sort byte 5":
                (good * 133 + record("C:\\PCB\\DIR3", sort=5),
                 "the sort byte of record 400 is 5, where a DIR.LST has 0 to"
                 " 4"),
        }
        for name, (data, rule) in cases.items():
            with self.subTest(name):
                result = self.run_list_in("", data, e.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout,
                                  out().using_list(LIST).list_failed(LIST))
                offset, byte = first_control(data)
                why = (b"veldrix: '" + LIST.encode() + b"' is no list: it"
                       b" holds the control byte 0x%02X at byte %d, which no"
                       b" text list holds, and is no " % (byte, offset + 1))
                why += (b"DIR.LST, as " + rule.encode() if rule else
                        b"PCBOARD.DAT, CNAMES.@@@ or DIR.LST")
                self.assertEqual(result.stderr,
                                 why + b"; nothing is cleaned\n")
                for filedir in self.FILEDIRS:
                    self.assertEqual(self.read(filedir), SMALL_IN)
                self.assertEqual(
                    sorted(os.listdir(self.path("c/PCB/MAIN"))),
                    ["DIR.LST", "DIR1", "DIR2"])
                e.lib.remove_tree(self.path("c"))

    def test_near_misses_of_text_are_read_as_text_lists(self):
        # Without a control byte they are text lists; one without line
        # ends whose size is whole records says why it is no DIR.LST.
        three = (record("C:\\PCB\\MAIN\\DIR1", sort=ord("0"))
                 + record("C:\\PCB\\MAIN\\DIR2", sort=ord("0"))
                 + record("C:\\PCB\\DIR3", sort=ord("0")))
        cases = {
            "95 bytes": (record("C:\\PCB\\MAIN\\DIR1")[:95], b""),
            "sort bytes '0'": (three, b"veldrix: the list '" + LIST.encode()
                               + b"' is read as a text list: it is no"
                               b" DIR.LST, as the sort byte of record 1 is 48,"
                               b" where a DIR.LST has 0 to 4\n"),
        }
        for name, (data, note) in cases.items():
            with self.subTest(name):
                binary, _ = self.run_both(data, text_entries(data),
                                          rc=e.lib.NOT_ALL_CLEANED)
                self.assertTrue(binary.stderr.startswith(note),
                                binary.stderr)
                self.assertNotIn(b"is read as a DIR.LST", binary.stderr)
                for filedir in self.FILEDIRS:
                    self.assertEqual(
                        self.read(os.path.join("binary", filedir)), SMALL_IN)
                e.lib.remove_tree(self.path("binary"))
                e.lib.remove_tree(self.path("text"))

    def test_records_of_text_too_long_for_a_line_are_a_refused_entry(self):
        # 400 records without line ends are one line of 38,400 bytes: no
        # name, so no FileDir, but no fatal stop either.
        data = record("C:\\PCB\\MAIN\\DIR1", sort=ord(" ")) * 400
        result = self.run_list_in("", data, e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().using_list(LIST).totals(0, 0))
        self.assertEqual(result.stderr.split(b"\n"), [
            b"veldrix: the list '" + LIST.encode() + b"' is read as a text"
            b" list: it is no DIR.LST, as the sort byte of record 1 is 32,"
            b" where a DIR.LST has 0 to 4",
            b"veldrix: line 1 of the list '" + LIST.encode() + b"' is longer"
            b" than 32,766 bytes, so it names no FileDir: it is left out",
            b""])
        for filedir in self.FILEDIRS:
            self.assertEqual(self.read(filedir), SMALL_IN)

    def test_a_text_list_of_whole_records_stays_a_text_list(self):
        # 96 bytes a line, CR LF included: the line ends give it away.
        lines = [name.ljust(94).encode() + b"\r\n"
                 for name in ("C:\\PCB\\MAIN\\DIR1", "C:\\PCB\\DIR3")]
        binary, _ = self.run_both(b"".join(lines),
                                  [b"C:\\PCB\\MAIN\\DIR1", b"C:\\PCB\\DIR3"])
        self.assertEqual(binary.stderr, b"")
        self.assertEqual(self.read("binary/c/PCB/DIR3"), SMALL_OUT)

    def test_a_preview_reads_a_dir_lst_as_a_run_does(self):
        dir_lst = (record("C:\\PCB\\MAIN\\DIR1") + record("")
                   + record("c:\\pcb\\dir3", pad=b"\0"))
        entries = [b"C:\\PCB\\MAIN\\DIR1", b"c:\\pcb\\dir3"]
        # Both previews alike, and neither changed a file.
        binary, _ = self.run_both(dir_lst, entries,
                                  options=("--dry-run", "-a", "-u"))
        self.assertIn(b"@@", binary.stdout)
        self.assertIn(b"is read as a DIR.LST", binary.stderr)
        for root in ("binary", "text"):
            for name in self.FILEDIRS:
                self.assertEqual(self.read(os.path.join(root, name)),
                                 SMALL_IN)

class DirLstRuns(E2ETestCase):
    """Runs of a DIR.LST at C:\\PCB\\MAIN\\DIR.LST, drive C: mapped as a
    board's is."""

    def setUp(self):
        super().setUp()
        self.drive = self.path("c")
        self.env = e.child_env(VELDRIX_DRIVE_C=self.drive)
        for name in ("c/PCB/MAIN/DIR1", "c/PCB/MAIN/DIR2", "c/PCB/DIR3"):
            self.write(name, SMALL_IN)

    def run_list(self, data, *options, **kwargs):
        self.write(LIST_HOST, data)
        return self.run_vx(*(options or ("-a",)), "@" + LIST, cwd=self.drive,
                           env=self.env, **kwargs)

    def test_escape_stops_the_run_where_it_is(self):
        dir_lst = (record("C:\\PCB\\MAIN\\DIR1") + record("C:\\PCB\\MAIN\\DIR2")
                   + record("C:\\PCB\\DIR3"))
        # Three lines and the end test for DIR1, one line of DIR2.
        result = self.run_list(dir_lst, stdin=b"    " + b" \x1b",
                               rc=e.lib.STOPPED)
        expected = small_pass(out().using_list(LIST), "C:\\PCB\\MAIN\\DIR1")
        small_pass(expected, "C:\\PCB\\MAIN\\DIR2").escape()
        self.assertOutput(result.stdout, expected)
        self.assertNotIn(b"Done!", result.stdout)
        self.assertEqual(self.read("c/PCB/MAIN/DIR1"), SMALL_OUT)
        self.assertEqual(self.read("c/PCB/MAIN/DIR2"), SMALL_IN)
        self.assertEqual(self.read("c/PCB/DIR3"), SMALL_IN)
        self.assertEqual(sorted(os.listdir(self.path("c/PCB"))),
                         ["DIR3", "MAIN"])

    def test_the_most_records_a_dir_lst_has(self):
        # 65,536 records, the first and the last naming a FileDir, are a
        # DIR.LST; one more record and its NULs make it no list at all.
        empty = record("")
        for records, rc in ((65536, e.lib.DONE),
                            (65537, e.lib.NOT_ALL_CLEANED)):
            with self.subTest(records=records):
                data = (record("C:\\PCB\\MAIN\\DIR1")
                        + empty * (records - 2) + record("C:\\PCB\\DIR3"))
                result = self.run_list(data, "-a", "-b", rc=rc)
                if rc == e.lib.DONE:
                    expected = out().using_list(LIST)
                    expected.processing("C:\\PCB\\MAIN\\DIR1")
                    expected.processing("C:\\PCB\\DIR3")
                    self.assertOutput(result.stdout, expected.totals(
                        2 * e.SMALL_RECORDS, 2 * e.SMALL_COMMENTS))
                    self.assertIn(b": 2 FileDirs", result.stderr)
                    self.assertEqual(self.read("c/PCB/DIR3"), SMALL_OUT)
                else:
                    self.assertOutput(result.stdout, out().using_list(LIST)
                                      .list_failed(LIST))
                    self.assertIn(b"as it has more than 65,536 records",
                                  result.stderr)
                    self.assertEqual(self.read("c/PCB/DIR3"), SMALL_IN)
                self.write("c/PCB/MAIN/DIR1", SMALL_IN)
                self.write("c/PCB/DIR3", SMALL_IN)


if __name__ == "__main__":
    e.main()
