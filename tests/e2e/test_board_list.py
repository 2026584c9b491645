"""A whole board as the list: the board's PCBOARD.DAT (or its CNAMES.@@@)
names the conferences, and each conference its DIR.LST and upload DIRs.
Every FileDir is cleaned once, in the board's order; a fault of the board's
own files cleans nothing; no other file the configuration names is ever
touched; and a file that is no list is refused. Drives C: and D: are
host folders, as a DOS emulator mounts them."""

import os
import random

import e2e_common as e
from e2e_common import E2ETestCase, out
import pcboard_files as pcb

SMALL_IN, SMALL_OUT = e.SMALL_IN, e.SMALL_OUT
PCBOARD_DAT = "C:\\PCB\\PCBOARD.DAT"
CNAMES = "C:\\PCB\\CNAMES.@@@"

MAIN = {"name": "Main Board", "messages": "C:\\PCB\\MAIN\\MSGS",
        "dir_lst": "C:\\PCB\\MAIN\\DIR.LST",
        "public_upload": "C:\\PCB\\MAIN\\UPLOAD",
        "public_upload_folder": "C:\\PCB\\UPLOAD\\",
        "private_upload": "C:\\PCB\\MAIN\\PRIVUP",
        "doors": "C:\\PCB\\MAIN\\DOORS.LST"}
# Shares the main board's DIR.LST, named in other letters.
SUPPORT = {"name": "Support", "dir_lst": "c:\\pcb\\main\\dir.lst",
           "public_upload": "C:\\PCB\\SUP\\UPLOAD"}
# Lists the main board's upload DIR among its areas, and takes its own
# uploads into one of them, named in other letters.
GAMES = {"name": "Games", "dir_lst": "C:\\PCB\\GAMES\\DIR.LST",
         "public_upload": "c:\\pcb\\games\\dir1"}

# The FileDirs the board names, each once, in the order they are cleaned.
BOARD_ORDER = ["C:\\PCB\\MAIN\\DIR1", "C:\\PCB\\MAIN\\DIR2", "D:\\FILES\\DIR5",
               "C:\\PCB\\MAIN\\UPLOAD", "C:\\PCB\\MAIN\\PRIVUP",
               "C:\\PCB\\SUP\\UPLOAD", "C:\\PCB\\GAMES\\DIR1"]

# Files the configuration names that are no FileDirs: binary, and never
# to be touched.
BINARY = {"c/PCB/MAIN/USERS": 5, "c/PCB/MAIN/CALLERS": 9, "c/PCB/PCBTEXT": 12}


def host(dos):
    """Where a DOS name of the board lies, relative to the test's folder."""
    drive, rest = dos.split(":", 1)
    return drive.lower() + rest.replace("\\", "/")


def binary_bytes(seed):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(3000)) + b"\0" * 40


def repeat(path, named_by, first, first_by):
    return ("'%s' (%s) is the file '%s' (%s) again: it is cleaned once"
            % (path, named_by, first, first_by))


class BoardTestCase(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.c = self.path("c")
        self.env = e.child_env(VELDRIX_DRIVE_C=self.c,
                               VELDRIX_DRIVE_D=self.path("d"))
        settings = {line: "C:\\" + name[2:].replace("/", "\\")
                    for name, line in BINARY.items()}
        self.write("c/PCB/PCBOARD.DAT",
                   pcb.pcboard_dat("C:\\PCB\\CNAMES", settings=settings))
        # Records longer than the fields read, as a later release writes.
        self.write("c/PCB/CNAMES.@@@",
                   pcb.cnames([MAIN, SUPPORT, {}, GAMES], record_length=700))
        self.write("c/PCB/MAIN/DIR.LST", pcb.dir_lst(
            ["C:\\PCB\\MAIN\\DIR1", "C:\\PCB\\MAIN\\DIR2", "",
             "D:\\FILES\\DIR5"]))
        self.write("c/PCB/GAMES/DIR.LST", pcb.dir_lst(
            ["C:\\PCB\\GAMES\\DIR1", "C:\\PCB\\MAIN\\UPLOAD"], pad=b"\0"))
        for name in BOARD_ORDER:
            self.write(host(name), SMALL_IN)
        for seed, name in enumerate(BINARY):
            self.write(name, binary_bytes(seed))

    def run_board(self, *args, **kwargs):
        return self.run_vx(*args, cwd=self.c + "/PCB", env=self.env, **kwargs)

    def files(self):
        """Every file under the test's folder, with its bytes."""
        found = {}
        for root, _, names in os.walk(self.dir):
            for name in names:
                full = os.path.join(root, name)
                found[os.path.relpath(full, self.dir)] = self.read(full)
        return found

    def assertNothingCleaned(self, before, result, reason):
        """The run refused the list: the list error line, one
        reason, and every file as it was."""
        self.assertOutput(result.stdout, out().using_list(
            PCBOARD_DAT).list_failed(PCBOARD_DAT))
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        self.assertIn(reason.encode(), result.stderr)
        self.assertEqual(self.files(), before)


class WholeBoard(BoardTestCase):
    def expected_run(self, order=BOARD_ORDER, list_path=PCBOARD_DAT):
        expected = out().using_list(list_path)
        for name in order:
            expected.pass_start(name, name + ".BAK")
        return expected.totals(len(order) * e.SMALL_RECORDS,
                               len(order) * e.SMALL_COMMENTS)

    def repeats(self):
        main_area = "an area in the DIR.LST of conference 0, Main Board"
        return [repeat(name, "an area in the DIR.LST of conference 1, Support",
                       name, main_area)
                for name in BOARD_ORDER[:3]] + [
            repeat("C:\\PCB\\MAIN\\UPLOAD",
                   "an area in the DIR.LST of conference 3, Games",
                   "C:\\PCB\\MAIN\\UPLOAD",
                   "the public upload DIR of conference 0, Main Board"),
            repeat("c:\\pcb\\games\\dir1",
                   "the public upload DIR of conference 3, Games",
                   "C:\\PCB\\GAMES\\DIR1",
                   "an area in the DIR.LST of conference 3, Games")]

    def notes(self, *lines):
        return b"".join(b"veldrix: " + line.encode() + b"\n" for line in lines)

    def test_every_filedir_of_the_board_is_cleaned_once(self):
        before = self.files()
        result = self.run_board("-a", "-u", "@" + PCBOARD_DAT)
        self.assertOutput(result.stdout, self.expected_run())
        self.assertEqual(result.stderr, self.notes(
            "the list 'C:\\PCB\\PCBOARD.DAT' is read as the board's"
            " PCBOARD.DAT, with the conference file 'C:\\PCB\\CNAMES.@@@':"
            " 4 conferences, 7 FileDirs", *self.repeats()))
        after = self.files()
        for name in BOARD_ORDER:
            self.assertEqual(after.pop(host(name)), SMALL_OUT, name)
            self.assertEqual(after.pop(host(name) + ".BAK"), SMALL_IN, name)
        # The configuration, the DIR.LSTs and the binary files it names
        # are as they were, and nothing else was made.
        for name in BOARD_ORDER:
            del before[host(name)]
        self.assertEqual(after, before)

    def test_a_cnames_named_directly_is_the_same_board(self):
        result = self.run_board("-a", "-u", "@" + CNAMES)
        self.assertOutput(result.stdout,
                          self.expected_run(list_path=CNAMES))
        self.assertEqual(result.stderr, self.notes(
            "the list 'C:\\PCB\\CNAMES.@@@' is read as a CNAMES.@@@, the"
            " board's conference file: 4 conferences, 7 FileDirs",
            *self.repeats()))

    def test_a_preview_shows_every_filedir_and_changes_nothing(self):
        before = self.files()
        result = self.run_board("--dry-run", "-a", "-u", "@" + PCBOARD_DAT)
        shown = [line[4:].decode() for line in result.stdout.split(b"\n")
                 if line.startswith(b"--- ")]
        self.assertEqual(shown, BOARD_ORDER)
        self.assertIn(b"Total records processed: 21 ", result.stdout)
        self.assertIn(b": 4 conferences, 7 FileDirs\n", result.stderr)
        self.assertEqual(self.files(), before)

    @e.lib.posix_only("the paths printed are the POSIX host's")
    def test_filedirs_names_each_filedir_of_the_board_once(self):
        before = self.files()
        result = self.run_board("--filedirs", "@" + PCBOARD_DAT)
        self.assertEqual(result.stdout.decode().split("\n"), [
            os.path.join(self.dir, host(name)) for name in BOARD_ORDER] + [""])
        self.assertIn(b": 4 conferences, 7 FileDirs\n", result.stderr)
        # A binary file named as the list names none.
        refused = self.run_board("--filedirs", "@C:\\PCB\\MAIN\\USERS",
                                 rc=e.lib.NOT_ALL_CLEANED)
        self.assertEqual(refused.stdout, b"")
        self.assertIn(b"is no list", refused.stderr)
        self.assertEqual(self.files(), before)

    def test_a_conference_whose_dir_lst_fails_is_said_and_the_rest_cleaned(self):
        cases = [
            # The DIR.LST is missing: its areas are not cleaned.
            (lambda: os.remove(self.path("c/PCB/GAMES/DIR.LST")),
             "conference 3, Games: its DIR.LST 'C:\\PCB\\GAMES\\DIR.LST'"
             " cannot be opened (%s/PCB/GAMES/DIR.LST): no such file; its"
             " areas are not cleaned, its upload DIRs are",
             BOARD_ORDER[:6] + ["c:\\pcb\\games\\dir1"]),
            # A text file where the DIR.LST should be.
            (lambda: self.write("c/PCB/GAMES/DIR.LST",
                                b"C:\\PCB\\GAMES\\DIR1\r\n"),
             "conference 3, Games: its DIR.LST 'C:\\PCB\\GAMES\\DIR.LST' is"
             " no DIR.LST: its size, 19 bytes, is no whole number of 96-byte"
             " records; its areas are not cleaned, its upload DIRs are",
             BOARD_ORDER[:6] + ["c:\\pcb\\games\\dir1"]),
        ]
        for spoil, note, order in cases:
            with self.subTest(note):
                spoil()
                result = self.run_board("-a", "-u", "@" + PCBOARD_DAT,
                                        rc=e.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, self.expected_run(order))
                lines = result.stderr.decode().split("\n")
                self.assertEqual(lines[0], "veldrix: " + note.replace("%s", self.c))
                self.assertIn(": 4 conferences, 7 FileDirs", lines[1])
                for name in BOARD_ORDER:
                    self.assertEqual(self.read(host(name)), SMALL_OUT)
                    self.write(host(name), SMALL_IN)

    @e.lib.posix_only("a symbolic link")
    def test_a_filedir_named_through_a_link_is_cleaned_once(self):
        os.symlink("DIR2", self.path("c/PCB/MAIN/ALSO2"))
        self.write("c/PCB/GAMES/DIR.LST", pcb.dir_lst(
            ["C:\\PCB\\GAMES\\DIR1", "C:\\PCB\\MAIN\\ALSO2"]))
        result = self.run_board("-a", "-u", "@" + PCBOARD_DAT)
        self.assertOutput(result.stdout, self.expected_run())
        self.assertIn(b"veldrix: 'C:\\PCB\\MAIN\\ALSO2' (an area in the DIR.LST"
                      b" of conference 3, Games) is the file"
                      b" 'C:\\PCB\\MAIN\\DIR2'", result.stderr)

    @e.lib.posix_only("a hard link")
    def test_each_name_of_a_file_of_several_names_is_cleaned(self):
        # A clean gives the name it cleans a file of its own, so the other
        # name would keep the comments if it were passed over.
        os.link(self.path("c/PCB/MAIN/DIR2"), self.path("c/PCB/MAIN/ALSO2"))
        self.write("c/PCB/GAMES/DIR.LST", pcb.dir_lst(
            ["C:\\PCB\\GAMES\\DIR1", "C:\\PCB\\MAIN\\ALSO2"]))
        result = self.run_board("-a", "-u", "@" + PCBOARD_DAT)
        self.assertIn(b"veldrix: 'C:\\PCB\\MAIN\\ALSO2' (an area in the DIR.LST"
                      b" of conference 3, Games) is another name of"
                      b" 'C:\\PCB\\MAIN\\DIR2'", result.stderr)
        self.assertIn(b"Now processing filedir 'C:\\PCB\\MAIN\\ALSO2'",
                      result.stdout)
        for name in ("c/PCB/MAIN/DIR2", "c/PCB/MAIN/ALSO2"):
            self.assertEqual(self.read(name), SMALL_OUT)
            self.assertEqual(self.read(name + ".BAK"), SMALL_IN)


class FaultsOfTheBoardsFiles(BoardTestCase):
    """A fault in PCBOARD.DAT or CNAMES.@@@ cleans nothing at all."""

    def test_each_fault_cleans_nothing_with_one_reason(self):
        good_cnames = self.read("c/PCB/CNAMES.@@@")
        cases = [
            ("a PCBOARD.DAT too short to hold line 31",
             PCBOARD_DAT,
             lambda: self.write("c/PCB/PCBOARD.DAT", pcb.pcboard_dat(
                 "C:\\PCB\\CNAMES", lines=30)),
             "'C:\\PCB\\PCBOARD.DAT' is a PCBOARD.DAT, but it has 30 lines,"
             " and line 31, which names the conference file, is missing;"
             " nothing is cleaned"),
            ("line 31 empty", PCBOARD_DAT,
             lambda: self.write("c/PCB/PCBOARD.DAT", pcb.pcboard_dat("  ")),
             "is a PCBOARD.DAT, but its line 31, which names the conference"
             " file, is empty"),
            ("a missing CNAMES.@@@", PCBOARD_DAT,
             lambda: os.remove(self.path("c/PCB/CNAMES.@@@")),
             "the conference file 'C:\\PCB\\CNAMES.@@@', which line 31 of"
             " 'C:\\PCB\\PCBOARD.DAT' names, cannot be opened ({c}/PCB/CNAMES"
             ".@@@): no such file; nothing is cleaned"),
            ("an unreadable CNAMES.@@@", PCBOARD_DAT,
             lambda: (os.remove(self.path("c/PCB/CNAMES.@@@")),
                      os.mkdir(self.path("c/PCB/CNAMES.@@@"))),
             "'C:\\PCB\\CNAMES.@@@', which line 31 of 'C:\\PCB\\PCBOARD.DAT'"
             " names, cannot be opened ({c}/PCB/CNAMES.@@@): is a directory"),
            ("a record length below 548", PCBOARD_DAT,
             lambda: self.write("c/PCB/CNAMES.@@@", b"\x2c\x01" + b"\0" * 600),
             "is no CNAMES.@@@: its record length is 300 bytes, and a"
             " conference record has at least 548"),
            ("a CNAMES.@@@ cut inside a record", PCBOARD_DAT,
             lambda: self.write("c/PCB/CNAMES.@@@", good_cnames[:-1]),
             "is no CNAMES.@@@: it ends inside the record of conference 3:"
             " its 2801 bytes are not 2 and whole records of 700 bytes"),
            ("a CNAMES.@@@ of no record", PCBOARD_DAT,
             lambda: self.write("c/PCB/CNAMES.@@@", good_cnames[:2]),
             "is no CNAMES.@@@: it holds no conference record"),
            ("a control byte in a path of a conference", PCBOARD_DAT,
             lambda: self.write("c/PCB/CNAMES.@@@", pcb.cnames(
                 [MAIN, dict(SUPPORT, public_upload="C:\\PCB\\SUP\\UP\x1b")])),
             "is no CNAMES.@@@: the public upload DIR path of conference 1"
             " holds the control byte 0x1B at byte 14"),
            ("a PCBoard 14 board", PCBOARD_DAT,
             lambda: (os.remove(self.path("c/PCB/CNAMES.@@@")),
                      self.write("c/PCB/CNAMES", b"MAIN BOARD\r\n")),
             "the conference file 'C:\\PCB\\CNAMES', which line 31 of"
             " 'C:\\PCB\\PCBOARD.DAT' names, is there, but not"
             " 'C:\\PCB\\CNAMES.@@@': the board keeps its conferences as"
             " PCBoard 14 did, in a form that is not read; nothing is"
             " cleaned"),
            ("line 31 holding the suffix the board appends", PCBOARD_DAT,
             lambda: self.write("c/PCB/PCBOARD.DAT", pcb.pcboard_dat(
                 "C:\\PCB\\CNAMES.@@@")),
             "line 31 of 'C:\\PCB\\PCBOARD.DAT' names 'C:\\PCB\\CNAMES.@@@',"
             " the conference file with its .@@@ already, so the board's"
             " records would be 'C:\\PCB\\CNAMES.@@@.@@@', which is not there:"
             " the line names the conference file without .@@@; nothing is"
             " cleaned"),
            ("a record length below 548, named directly", CNAMES,
             lambda: self.write("c/PCB/CNAMES.@@@", b"\x2c\x01" + b"\0" * 600),
             "'C:\\PCB\\CNAMES.@@@' is no list: it holds the control byte"
             " 0x01 at byte 2, which no text list holds, and is no"
             " CNAMES.@@@, as its record length is 300 bytes, and a"
             " conference record has at least 548; nothing is cleaned"),
            ("a CNAMES.@@@ cut inside a record, named directly", CNAMES,
             lambda: self.write("c/PCB/CNAMES.@@@", good_cnames[:-1]),
             "is no CNAMES.@@@, as it ends inside the record of conference"
             " 3"),
        ]
        for name, list_path, spoil, reason in cases:
            with self.subTest(name):
                self.setUp()
                spoil()
                before = self.files()
                result = self.run_board("-a", "-u", "@" + list_path,
                                        rc=e.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, out().using_list(
                    list_path).list_failed(list_path))
                self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
                self.assertIn(reason.format(c=self.c).encode(), result.stderr)
                self.assertEqual(self.files(), before)
                # The preview refuses it with the same one reason.
                preview = self.run_board("--dry-run", "-a", "@" + list_path,
                                         rc=e.lib.NOT_ALL_CLEANED)
                self.assertEqual(preview.stdout, b"")
                self.assertEqual(preview.stderr, result.stderr)
                e.lib.remove_tree(self.dir)

    def test_files_that_are_no_lists_are_refused(self):
        # The board's binary files, a FileDir's backup of a binary, and a
        # text list with a stray control byte.
        self.write("c/PCB/LIST", b"C:\\PCB\\MAIN\\DIR1\r\nC:\\PCB\\DIR\x1b\r\n")
        before = self.files()
        for list_path in ("C:\\PCB\\MAIN\\USERS", "C:\\PCB\\PCBTEXT",
                          "C:\\PCB\\LIST"):
            with self.subTest(list_path):
                data = self.read(host(list_path))
                at = min(i for i, b in enumerate(data)
                         if (b < 32 or b == 127) and b not in b"\t\r\n")
                result = self.run_board("-a", "@" + list_path,
                                        rc=e.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, out().using_list(
                    list_path).list_failed(list_path))
                self.assertEqual(
                    result.stderr,
                    b"veldrix: '%s' is no list: it holds the control byte"
                    b" 0x%02X at byte %d, which no text list holds, and is no"
                    b" PCBOARD.DAT, CNAMES.@@@ or DIR.LST; nothing is"
                    b" cleaned\n" % (list_path.encode(), data[at], at + 1))
                self.assertEqual(self.files(), before)


class SampleBoard(E2ETestCase):
    """The sample board of examples/board holds a PCBOARD.DAT too."""

    SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          os.pardir, os.pardir, "examples", "board")

    def test_its_files_are_the_generators(self):
        for name, make in pcb.SAMPLE_FILES.items():
            with open(os.path.join(self.SAMPLE, name), "rb") as f:
                self.assertEqual(f.read(), make(), name)

    def test_its_pcboard_dat_cleans_what_its_text_list_names(self):
        import shutil
        outputs = []
        for board, list_path in (("one", "C:\\PCB\\MAIN.VDX"),
                                 ("two", "C:\\PCB\\PCBOARD.DAT")):
            board = self.path(board)
            shutil.copytree(self.SAMPLE, board)
            result = self.run_vx(
                "-a", "-u", "@" + list_path, cwd=board + "/c/PCB",
                env=e.child_env(VELDRIX_DRIVE_C=board + "/c",
                                VELDRIX_DRIVE_D=board + "/d"))
            outputs.append(result.stdout.replace(list_path.encode(), b"LIST"))
            for name in ("c/PCB/DIR01", "d/FILES/DIR02"):
                self.assertNotEqual(self.read(os.path.join(board, name)),
                                    self.read(os.path.join(self.SAMPLE, name)))
        self.assertEqual(outputs[0], outputs[1])
        self.assertEqual(result.stderr.split(b"\n")[0],
                         b"veldrix: the list 'C:\\PCB\\PCBOARD.DAT' is read as"
                         b" the board's PCBOARD.DAT, with the conference file"
                         b" 'C:\\PCB\\CNAMES.@@@': 2 conferences, 2 FileDirs")


if __name__ == "__main__":
    e.main()
