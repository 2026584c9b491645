"""Single mode: one FileDir named on the command line, cleaned end to end."""

import os

import e2e_common as e
from e2e_common import E2ETestCase, out, primary, continuation


class WholeRun(E2ETestCase):
    def test_exact_bytes_of_a_run_and_of_the_files_it_leaves(self):
        self.write("DIR01", e.SAMPLE_IN)
        result = self.run_vx("-A", "DIR01")
        expected = (
            e.BANNER + "\r\n" + e.BANNER_SECOND + "\r\n\r\n"
            "Backing up 'DIR01' to 'DIR01.BAK'...\r\n\r\n"
            "Now processing filedir 'DIR01'...\r\n\r\n"
            "Press <ESC> during processing to ABORT...\r\n\r\n"
            "Done!\r\n\r\n"
            "Total records processed: 17 \r\n"
            "Total comments removed: 6 \r\n").encode()
        self.assertOutput(result.stdout, expected)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.read("DIR01"), e.SAMPLE_OUT)
        self.assertEqual(self.read("DIR01.BAK"), e.SAMPLE_IN)
        self.assertEqual(self.names(), ["DIR01", "DIR01.BAK"])

    def test_without_backup(self):
        self.write("DIR01", e.SAMPLE_IN)
        result = self.run_vx("-B", "-A", "DIR01")
        self.assertOutput(result.stdout, out().processing("DIR01").totals(
            e.SAMPLE_RECORDS, e.SAMPLE_COMMENTS))
        self.assertEqual(self.read("DIR01"), e.SAMPLE_OUT)
        self.assertEqual(self.names(), ["DIR01"])

    def test_a_second_run_replaces_old_backup_and_temporary_files(self):
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR01.BAK", b"old backup\r\n" * 50)
        self.write("DIR01.TMP", b"stale temporary lines\r\n" * 50)
        self.run_vx("-A", "DIR01")
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
        self.assertEqual(self.read("DIR01.BAK"), e.SMALL_IN)
        self.assertEqual(self.names(), ["DIR01", "DIR01.BAK"])

    def test_options_select_the_phrase_passes(self):
        arcade = "ARCADE.ZIP 345678 01-12-93"
        lines = [
            primary(arcade, "Arcade pack 12 Files - Newest: 01/12/93"),
            continuation("Twelve games"),
            continuation("01/12/93"),
            primary("X.ZIP", "Files: 3 Uploaded by: Kim"),
        ]
        cases = [
            (["-N"], [primary(arcade, "Arcade pack 12 Files -"), lines[3]], 1),
            (["-F", "-N"], [primary(arcade, "Arcade pack"), lines[1],
                            primary("X.ZIP", "Uploaded by: Kim")], 2),
            (["-U"], lines[:3] + [primary("X.ZIP", "Files: 3 ")], 0),
            # The uploader cut leaves the spaces before it on a primary line.
            (["-F", "-U"], [primary(arcade, "Arcade pack")] + lines[1:3] +
             ["X.ZIP" + " " * 28], 2),
        ]
        for options, kept, comments in cases:
            with self.subTest(options=options):
                self.write("DIR01", e.filedir(lines))
                result = self.run_vx("-B", *options, "DIR01")
                self.assertOutput(result.stdout, out().processing("DIR01")
                                  .totals(len(lines), comments))
                self.assertEqual(self.read("DIR01"), e.filedir(kept))

    def test_empty_filedir(self):
        self.write("DIR01", b"")
        result = self.run_vx("-A", "DIR01", stdin=b" ")
        self.assertOutput(result.stdout, out().pass_start(
            "DIR01", "DIR01.BAK").totals(0, 0))
        self.assertEqual(self.read("DIR01"), b"")
        self.assertEqual(self.read("DIR01.BAK"), b"")
        self.assertEqual(self.names(), ["DIR01", "DIR01.BAK"])


class PathsOfAPass(E2ETestCase):
    def test_backup_and_temporary_names_come_from_the_last_name(self):
        cases = [
            # word, FileDir file, backup shown, backup file
            ("DIR01.TXT", "DIR01.TXT", "DIR01.BAK", "DIR01.BAK"),
            ("DIR1.A", "DIR1.A", "DIR1.BAK", "DIR1.BAK"),
            ("DIR01.LIST", "DIR01.LIST", "DIR01.LIST.BAK", "DIR01.LIST.BAK"),
            ("X.Y.Z", "X.Y.Z", "X.BAK", "X.BAK"),
            # A dot in a folder's name is no extension: backup and
            # temporary file stay beside the FileDir.
            ("A.B/D", "A.B/D", "A.B/D.BAK", "A.B/D.BAK"),
            ("AREA.1\\D", "AREA.1/D", "AREA.1\\D.BAK", "AREA.1/D.BAK"),
            ("SUB\\DIR01", "SUB/DIR01", "SUB\\DIR01.BAK", "SUB/DIR01.BAK"),
        ]
        for word, name, shown_backup, backup in cases:
            with self.subTest(word=word):
                self.write(name, e.SMALL_IN)
                result = self.run_vx("-A", word)
                self.assertOutput(result.stdout, out().pass_start(
                    word, shown_backup).totals(3, 2))
                self.assertEqual(self.read(name), e.SMALL_OUT)
                self.assertEqual(self.read(backup), e.SMALL_IN)
                self.assertFalse(os.path.exists(
                    self.path(backup[:-4] + ".TMP")))

    def test_a_folder_with_a_dot_leaves_the_files_beside_it_alone(self):
        # AREA.BAK is the only backup of AREA; AREA.TMP holds its cleaned
        # lines. Cleaning AREA.1\D must touch neither.
        self.write("AREA.BAK", "the backup of AREA\r\n")
        self.write("AREA.TMP", "AREA's cleaned lines\r\n")
        self.write("AREA.1/D", e.SMALL_IN)
        self.run_vx("-A", "AREA.1\\D")
        self.assertEqual(self.read("AREA.BAK"), b"the backup of AREA\r\n")
        self.assertEqual(self.read("AREA.TMP"), b"AREA's cleaned lines\r\n")
        self.assertEqual(self.read("AREA.1/D.BAK"), e.SMALL_IN)
        self.assertEqual(self.names("AREA.1"), ["D", "D.BAK"])

    def test_full_and_drive_paths_are_found_in_capitals(self):
        self.write("DIR01", e.SMALL_IN)
        full = self.dir + "/DIR01"
        drive = "C:" + full.replace("/", "\\")
        for word in (full, drive, "C:DIR01", "SUB\\..\\DIR01"):
            with self.subTest(word=word):
                self.write("DIR01", e.SMALL_IN)
                result = self.run_vx("-A", "-B", word)
                self.assertOutput(result.stdout, out().processing(
                    word.upper()).totals(3, 2))
                self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
                self.assertEqual(self.names(), ["DIR01"])


class OpenFailures(E2ETestCase):
    def test_filedir_that_cannot_be_opened_ends_the_run(self):
        os.mkdir(self.path("ADIR"))
        for word in ("DIR01", "NODIR/DIR01", "ADIR", "D:\\DIR01"):
            with self.subTest(word=word):
                result = self.run_vx("-A", word, rc=e.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, out().open_failed(word))
                self.assertEqual(self.names(), ["ADIR"])
                self.assertEqual(self.names("ADIR"), [])

    def test_filedir_named_like_its_temporary_file(self):
        self.write("DIR01.TMP", e.SMALL_IN)
        # Its temporary file cannot be had, so no backup is made either.
        result = self.run_vx("-A", "DIR01.TMP", rc=e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().backup(
            "DIR01.TMP", "DIR01.BAK").temp_failed("DIR01.TMP"))
        notes = result.stderr.splitlines()
        self.assertTrue(notes[0].startswith(b"veldrix: cannot open"
                                            b" 'DIR01.TMP' ("), notes)
        self.assertEqual(notes[1:], [b"veldrix: no backup of 'DIR01.TMP'"
                                     b" was made, as its temporary file"
                                     b" 'DIR01.TMP' could not be opened"])
        self.assertEqual(self.read("DIR01.TMP"), e.SMALL_IN)
        self.assertEqual(self.names(), ["DIR01.TMP"])

        result = self.run_vx("-A", "-B", "DIR01.TMP", rc=e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().temp_failed("DIR01.TMP"))
        self.assertEqual(self.names(), ["DIR01.TMP"])
        self.assertEqual(self.read("DIR01.TMP"), e.SMALL_IN)


if __name__ == "__main__":
    e.main()
