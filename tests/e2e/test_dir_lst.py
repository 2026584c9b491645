"""A conference's DIR.LST given as the list file: its fixed records are
read as the board wrote them, and the run is the one a text list of the
same entries gives, byte for byte. A file that is not quite a DIR.LST is
read as a text list."""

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


def small_pass(console, path):
    return console.pass_start(path, path + ".BAK")


class DirLstAgainstTextList(E2ETestCase):
    """Each case runs twice in folders of its own that stand for drive C:
    once with the DIR.LST, once with a text list of `entries`, both at
    C:\\PCB\\MAIN\\DIR.LST."""

    FILEDIRS = ("c/PCB/MAIN/DIR1", "c/PCB/MAIN/DIR2", "c/PCB/DIR3")

    def run_both(self, dir_lst, entries, rc=e.lib.DONE, options=("-a", "-u")):
        results, trees = [], []
        for root, data in (("binary", dir_lst),
                           ("text", b"".join(x + b"\r\n" for x in entries))):
            for name in self.FILEDIRS:
                self.write(os.path.join(root, name), SMALL_IN)
            self.write(os.path.join(root, LIST_HOST), data)
            drive = self.path(os.path.join(root, "c"))
            results.append(self.run_vx(
                *options, "@" + LIST, cwd=drive, rc=rc,
                env=e.child_env(VELDRIX_DRIVE_C=drive)))
            trees.append(self.tree(drive))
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

    def test_near_misses_are_read_as_text_lists(self):
        good = (record("C:\\PCB\\MAIN\\DIR1") + record("C:\\PCB\\MAIN\\DIR2")
                + record("C:\\PCB\\DIR3"))
        cases = {
            "95 bytes": record("C:\\PCB\\MAIN\\DIR1")[:95],
            "97 bytes": record("C:\\PCB\\MAIN\\DIR1") + b" ",
            "one record and a byte short": good[:-1],
            "a CR inside": good[:150] + b"\r" + good[151:],
            "an LF inside": good[:70] + b"\n" + good[71:],
            "sort byte 5": good[:-1] + bytes([5]),
            "a control byte in a path":
                record("C:\\PCB\\MAIN\\DIR\x01") + good,
        }
        for name, data in cases.items():
            with self.subTest(name):
                entries = text_entries(data)
                binary, _ = self.run_both(data, entries,
                                          rc=e.lib.NOT_ALL_CLEANED)
                self.assertNotIn(b"DIR.LST", binary.stderr)
                for filedir in self.FILEDIRS:
                    self.assertEqual(
                        self.read(os.path.join("binary", filedir)), SMALL_IN)
                e.lib.remove_tree(self.path("binary"))
                e.lib.remove_tree(self.path("text"))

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

if __name__ == "__main__":
    e.main()
