"""A real board on a POSIX host: DOS drives mapped to host folders, a list
file written for DOS, exit statuses that tell, reasons on standard error,
and unattended runs fed by a pipe. Standard output stays the console's own
bytes in every case."""

import os
import signal
import subprocess
import time

import e2e_common as e
from e2e_common import E2ETestCase, out

SMALL_IN, SMALL_OUT = e.SMALL_IN, e.SMALL_OUT


def small_pass(console, path, backup=True):
    return console.pass_start(path, path + ".BAK" if backup else None)


class MappedDrives(E2ETestCase):
    """The emulator's folders stand for C: and D:; the board's files are
    spelt in small letters on the host, as such folders often are."""

    def setUp(self):
        super().setUp()
        self.c = self.path("dosbox/c")
        self.d = self.path("dosbox/d")
        self.write("dosbox/c/pcb/dir1", SMALL_IN)
        self.write("dosbox/c/pcb/main/dir2", SMALL_IN)
        self.write("dosbox/d/files/dir5", SMALL_IN)
        self.env = e.child_env(VELDRIX_DRIVE_C=self.c, VELDRIX_DRIVE_D=self.d)

    def test_a_dos_list_file_cleans_every_entry(self):
        self.write("dosbox/c/pcb/MAIN.VDX",
                   b"C:\\PCB\\DIR1\r\nD:\\FILES\\DIR5\r\n\\PCB\\MAIN\\DIR2\r\n")
        result = self.run_vx("-A", "@C:\\PCB\\MAIN.VDX", cwd=self.c + "/pcb",
                             env=self.env)
        expected = out().using_list("C:\\PCB\\MAIN.VDX")
        for name in ("C:\\PCB\\DIR1", "D:\\FILES\\DIR5", "\\PCB\\MAIN\\DIR2"):
            small_pass(expected, name)
        self.assertOutput(result.stdout, expected.totals(
            3 * e.SMALL_RECORDS, 3 * e.SMALL_COMMENTS))
        self.assertEqual(result.stderr, b"")
        for folder, name in ((self.c + "/pcb", "dir1"),
                             (self.d + "/files", "dir5"),
                             (self.c + "/pcb/main", "dir2")):
            with open(os.path.join(folder, name), "rb") as cleaned:
                self.assertEqual(cleaned.read(), SMALL_OUT)
            # The backup keeps the spelling the run formed.
            base = {"dir1": "DIR1", "dir5": "DIR5", "dir2": "DIR2"}[name]
            with open(os.path.join(folder, base + ".BAK"), "rb") as backup:
                self.assertEqual(backup.read(), SMALL_IN)

    def test_the_usage_screens_own_example_works(self):
        # "VELDRIX -A -U D:\PCB\MAIN\DIR01", from anywhere on the host.
        self.write("dosbox/d/pcb/main/dir01", SMALL_IN)
        result = self.run_vx("-A", "-U", "D:\\PCB\\MAIN\\DIR01", cwd="/",
                             env=self.env)
        self.assertOutput(result.stdout, small_pass(
            out(), "D:\\PCB\\MAIN\\DIR01").totals(e.SMALL_RECORDS,
                                                  e.SMALL_COMMENTS))
        self.assertEqual(self.read("dosbox/d/pcb/main/dir01"), SMALL_OUT)

    def test_names_that_try_to_leave_a_drive_stay_inside(self):
        # Where such a name would land if ".." could climb out of the
        # drive's folder, a file waits that must not change.
        self.write("dosbox/DIR9", SMALL_IN)
        self.write("DIR9", SMALL_IN)
        self.write("dosbox/d/DIR9", SMALL_IN)
        cases = [
            ("D:\\..\\..\\DIR9", self.c),
            ("..\\..\\DIR9", self.d),
            ("..\\..\\..\\..\\DIR9", self.d + "/files"),
        ]
        for name, cwd in cases:
            with self.subTest(name=name, cwd=cwd):
                self.write("dosbox/d/DIR9", SMALL_IN)
                self.run_vx("-A", "-B", name, cwd=cwd, env=self.env)
                self.assertEqual(self.read("dosbox/d/DIR9"), SMALL_OUT)
                self.assertEqual(self.read("dosbox/DIR9"), SMALL_IN)
                self.assertEqual(self.read("DIR9"), SMALL_IN)

    def outside_files(self):
        """Every file of the test's directory outside the drives' folders,
        with its bytes."""
        found = {}
        for root, dirs, files in os.walk(self.dir):
            dirs[:] = [d for d in dirs
                       if os.path.join(root, d) not in (self.c, self.d)]
            for name in files:
                found[os.path.join(root, name)] = self.read(
                    os.path.join(root, name))
        return found

    # On Windows a working directory outside every mapped folder lies on a
    # drive of the system's own, whose names start there.
    @e.lib.posix_only("the working directory lies on a drive of its own")
    def test_no_name_leaves_its_drive_whatever_the_working_directory(self):
        # Files outside the drives where a name would land if its
        # relative part were taken from the host's working directory.
        for name in ("OTHER/DIR1", "SECRET/DIR1", "DIR1", "x/DIR1",
                     "storage/DIR1"):
            self.write(name, SMALL_IN)
        self.write("x/y/z/keep", b"")
        # A folder of C: that is a link to other storage, entered through
        # the link: the shell's PWD names it inside C:, the system outside.
        self.write("storage/sub/keep", b"")
        os.symlink(self.path("storage"), self.c + "/pcb/link")
        linked = self.c + "/pcb/link/sub"
        outside = self.path("x/y/z")
        cases = [
            # (working directory, PWD, FileDir or list entries, cleaned)
            (outside, None, "C:..\\..\\..\\OTHER\\DIR1", None),
            (outside, None, "..\\..\\..\\OTHER\\DIR1", None),
            (outside, None, "..\\..\\DIR1", None),
            (outside, None, ["C:..\\SECRET\\DIR1", "..\\..\\DIR1"], None),
            (outside, None, "PCB\\DIR1", None),
            (outside, None, "\\PCB\\DIR1", "pcb/dir1"),
            (self.c + "/pcb/main", None, "..\\..\\..\\..\\DIR1", None),
            (self.c + "/pcb/main", None,
             ["..\\..\\..\\SECRET\\DIR1", "..\\DIR1"], "pcb/dir1"),
            (linked, linked, "..\\..\\DIR1", "pcb/dir1"),
            (linked, linked,
             ["..\\..\\..\\..\\OTHER\\DIR1", "..\\..\\DIR1"], "pcb/dir1"),
            (linked, None, "..\\DIR1", None),
        ]
        before = self.outside_files()
        for cwd, pwd, names, cleaned in cases:
            with self.subTest(cwd=cwd, pwd=pwd, names=names):
                self.write("dosbox/c/pcb/dir1", SMALL_IN)
                for path, data in before.items():
                    self.write(path, data)
                if isinstance(names, list):
                    self.write("dosbox/c/LIST", "".join(
                        name + "\r\n" for name in names))
                    names = "@C:\\LIST"
                env = dict(self.env)
                env.pop("PWD", None)
                if pwd is not None:
                    env["PWD"] = pwd
                self.run_vx("-A", names, cwd=cwd, env=env, check_rc=False)
                self.assertEqual(self.outside_files(), before)
                if cleaned is not None:
                    self.assertEqual(self.read(cleaned, root=self.c),
                                     SMALL_OUT)

    # On Windows a working directory outside every mapped folder lies on a
    # drive of the system's own, whose names start there.
    @e.lib.posix_only("the working directory lies on a drive of its own")
    def test_a_relative_name_from_outside_every_drive_is_refused(self):
        # The sysop stands in a folder of the host, a FileDir and a list in
        # front of them, and a file of the same name at C:'s root.
        here = self.path("home/sysop")
        self.write("home/sysop/DIR01", SMALL_IN)
        self.write("home/sysop/LIST", b"DIR01\r\n")
        self.write("dosbox/c/DIR01", SMALL_IN)
        self.write("dosbox/c/LIST", b"C:\\PCB\\DIR1\r\nDIR01\r\n")
        note = ("veldrix: cannot open '%s': the working directory '%s' lies"
                " in no mapped drive's folder, so a name without a drive"
                " letter would be taken from the root of C: ('%s'), not from"
                " there: give it with its drive and folder, as"
                " C:\\PCB\\DIR01, or run from inside the board's folder\n")
        cases = [
            # (arguments, standard output, notes)
            (("-A", "DIR01"), out().open_failed("DIR01"), [("DIR01")]),
            (("-A", "dir01"), out().open_failed("DIR01"), [("DIR01")]),
            (("-A", "@LIST"), out().using_list("LIST").list_failed("LIST"),
             [("LIST")]),
            # A list named from its drive: its relative entries are refused
            # one by one, the others cleaned.
            (("-A", "-B", "@C:\\LIST"), out().using_list("C:\\LIST")
             .processing("C:\\PCB\\DIR1").open_failed("DIR01")
             .totals(e.SMALL_RECORDS, e.SMALL_COMMENTS), [("DIR01")]),
        ]
        for args, expected, refused in cases:
            with self.subTest(args=args):
                self.write("dosbox/c/pcb/dir1", SMALL_IN)
                result = self.run_vx(*args, cwd=here, env=self.env,
                                     rc=e.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, expected)
                self.assertEqual(result.stderr, b"".join(
                    (note % (name, here, self.c)).encode()
                    for name in refused))
                self.assertEqual(self.read("home/sysop/DIR01"), SMALL_IN)
                self.assertEqual(self.read("dosbox/c/DIR01"), SMALL_IN)
                self.assertEqual(self.names("home/sysop"), ["DIR01", "LIST"])
                self.assertNotIn("DIR01.BAK", self.names("dosbox/c"))
        # With its drive, or from the root, a name goes where it says.
        for name in ("C:\\DIR01", "\\DIR01", "C:DIR01"):
            with self.subTest(name=name):
                self.write("dosbox/c/DIR01", SMALL_IN)
                result = self.run_vx("-A", "-B", name, cwd=here, env=self.env)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(self.read("dosbox/c/DIR01"), SMALL_OUT)
                self.assertEqual(self.read("home/sysop/DIR01"), SMALL_IN)

    def test_a_drive_entry_that_names_no_folder_is_no_drive(self):
        # Not even C:, which without an entry is the host's root: the run
        # must not clean what it finds there.
        for value in ("relative/path", self.path("missing"),
                      self.path("dosbox/c/pcb/dir1")):
            with self.subTest(value=value):
                env = e.child_env(VELDRIX_DRIVE_C=value)
                # On Windows a name without a drive is on the working
                # directory's own drive, which is no C: here.
                names = ["C:\\PCB\\DIR1"]
                if e.lib.TARGET != "windows":
                    names += [self.c + "/pcb/dir1", "DIR1"]
                for name in names:
                    self.write("dosbox/c/pcb/dir1", SMALL_IN)
                    result = self.run_vx("-A", name, cwd=self.c + "/pcb",
                                         env=env, rc=e.lib.NOT_ALL_CLEANED)
                    shown = name.upper()
                    self.assertOutput(result.stdout, out().open_failed(shown))
                    self.assertEqual(result.stderr, (
                        "veldrix: VELDRIX_DRIVE_C=%s is not an absolute path"
                        " to a folder; drive C: is not present\n"
                        "veldrix: drive C: of '%s' is not present; set"
                        " VELDRIX_DRIVE_C to the folder that stands for it\n"
                        % (value, shown)).encode())
                    self.assertEqual(self.read("dosbox/c/pcb/dir1"), SMALL_IN)
                    self.assertEqual(self.names("dosbox/c/pcb"),
                                     ["dir1", "main"])

    def test_an_unmapped_drive_names_the_entry_to_set(self):
        result = self.run_vx("-A", "E:\\PCB\\DIR1", env=self.env,
                             rc=e.lib.NOT_ALL_CLEANED)
        self.assertOutput(result.stdout, out().open_failed("E:\\PCB\\DIR1"))
        self.assertEqual(result.stderr, b"veldrix: drive E: of 'E:\\PCB\\DIR1'"
                         b" is not present; set VELDRIX_DRIVE_E to the folder"
                         b" that stands for it\n")

    def test_a_mapped_drive_shortens_the_command_lines(self):
        # 62 characters of host path: too long for the interpreter's lines
        # as it is, and short once its drive is mapped.
        deep = "x" * 50
        self.write(deep + "/pcb/dir1", SMALL_IN)
        host = os.path.join(deep, "pcb", "dir1")
        result = self.run_vx("-A", host, rc=e.lib.NOT_ALL_CLEANED)
        self.assertIn(b"has 133 characters, and the command interpreter takes"
                      b" at most 124", result.stderr)
        env = e.child_env(VELDRIX_DRIVE_C=self.path(deep))
        result = self.run_vx("-A", "C:\\PCB\\DIR1", env=env)
        self.assertEqual(self.read(deep + "/pcb/dir1"), SMALL_OUT)


class ExitStatus(E2ETestCase):
    def test_a_status_for_every_way_a_run_ends(self):
        self.write("DIR01", SMALL_IN)
        cases = [
            ("done", ("-A", "DIR01"), e.lib.PLENTY, e.lib.DONE),
            ("usage asked for", ("-?",), e.lib.PLENTY, e.lib.DONE),
            ("FileDir missing", ("-A", "NODIR"), e.lib.PLENTY,
             e.lib.NOT_ALL_CLEANED),
            ("list missing", ("-A", "@NOLIST"), e.lib.PLENTY,
             e.lib.NOT_ALL_CLEANED),
            ("empty command line", (), e.lib.PLENTY, e.lib.BAD_COMMAND_LINE),
            ("no option", ("DIR01",), e.lib.PLENTY, e.lib.BAD_COMMAND_LINE),
            ("no FileDir", ("-A",), e.lib.PLENTY, e.lib.BAD_COMMAND_LINE),
            ("Escape", ("-A", "DIR01"), b" \x1b", e.lib.STOPPED),
            ("input ran out", ("-A", "DIR01"), b" ", e.lib.STOPPED),
        ]
        for what, args, keys, status in cases:
            with self.subTest(what):
                self.write("DIR01", SMALL_IN)
                self.run_vx(*args, stdin=keys, rc=status)
        self.write("DIR01", b"X" * 32767 + b"\r\n")
        result = self.run_vx("-A", "DIR01", rc=e.lib.FATAL)
        self.assertFatal(result.stdout, small_pass(out(), "DIR01"),
                         "Illegal function call")

    def test_a_list_with_one_failed_entry_prints_its_totals_and_tells(self):
        self.write("DIR01", SMALL_IN)
        self.write("LIST", b"DIR01\r\nNODIR\r\n")
        result = self.run_vx("-A", "@LIST", rc=e.lib.NOT_ALL_CLEANED)
        self.assertTrue(result.stdout.endswith(e.Console().totals(
            e.SMALL_RECORDS, e.SMALL_COMMENTS).bytes()))

    @e.lib.posix_only("terminating signals are POSIX signals")
    def test_a_terminating_signal_ends_the_run_by_that_signal(self):
        lines = e.filedir([e.continuation("x")] * 5000)
        self.write("DIR01", lines)
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=number):
                run = subprocess.Popen(e.lib.command("-A", "-B", "DIR01"),
                                       stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL,
                                       cwd=self.dir, env=e.child_env())
                run.stdin.write(b" " * 10)
                run.stdin.flush()
                deadline = time.monotonic() + 10
                while not os.path.exists(self.path("DIR01.TMP")):
                    self.assertLess(time.monotonic(), deadline)
                    time.sleep(0.01)
                run.send_signal(number)
                self.assertEqual(run.wait(timeout=10), -number)
                run.stdin.close()
                self.assertEqual(self.read("DIR01"), lines)


class Reasons(E2ETestCase):
    """What standard output cannot say goes to standard error, one line
    each, while standard output keeps its bytes."""

    def test_command_line_reasons(self):
        self.write("DIR01", SMALL_IN)
        self.write("DIR02", SMALL_IN)
        cases = [
            (("-AU", "DIR01"),
             [b"veldrix: option word '-AU': only the letter after the '-'"
              b" counts (A); give each letter its own '-'"]),
            (("-X", "-A", "DIR01"),
             [b"veldrix: option word '-X' has an unknown letter; the letters"
              b" are F N O L S U A B ?"]),
            (("-A", "DIR01", "DIR02"),
             [b"veldrix: 2 FileDirs given: only the last, 'DIR02', is"
              b" cleaned; a list file (@LIST) cleans several"]),
        ]
        for args, lines in cases:
            with self.subTest(args=args):
                self.write("DIR01", SMALL_IN)
                self.write("DIR02", SMALL_IN)
                result = self.run_vx(*args)
                self.assertEqual(result.stderr.splitlines(), lines)
                shown = args[-1]
                self.assertOutput(result.stdout, small_pass(
                    out(), shown).totals(e.SMALL_RECORDS, e.SMALL_COMMENTS))

    @e.lib.posix_only("FIFOs and /dev/null are POSIX files")
    def test_a_fifo_or_a_device_is_not_a_regular_file(self):
        os.mkfifo(self.path("FIFO"))
        for name, host in (("FIFO", self.path("FIFO")),
                           ("/dev/null", "/dev/null")):
            with self.subTest(name):
                result = self.run_vx("-A", name, rc=e.lib.NOT_ALL_CLEANED)
                self.assertOutput(result.stdout, out().open_failed(
                    name.upper()))
                self.assertEqual(result.stderr, (
                    "veldrix: cannot open '%s' (%s): not a regular file (a"
                    " device, a FIFO or a socket), which a run never reads or"
                    " writes\n" % (name.upper(), host)).encode())
        self.assertEqual(self.names(), ["FIFO"])

    def test_input_that_runs_out_says_what_is_left(self):
        self.write("DIR01", SMALL_IN)
        result = self.run_vx("-A", "-B", "DIR01", stdin=b"  ",
                             rc=e.lib.STOPPED)
        self.assertOutput(result.stdout, out().processing("DIR01"))
        self.assertEqual(result.stderr, b"veldrix: standard input ran out"
                         b" during the pass over 'DIR01': it is left"
                         b" unchanged, 'DIR01.TMP' beside it holds only part"
                         b" of its lines; each line reads one key from"
                         b" standard input (feed it with: "
                         + (b"type KEYS.TXT | veldrix ..., KEYS.TXT a file of"
                            b" spaces)\n" if e.lib.TARGET == "windows"
                            else b"yes | veldrix ...)\n"))
        self.assertEqual(self.read("DIR01"), SMALL_IN)

    def test_every_line_on_standard_error_is_a_note(self):
        # Failing runs of several kinds, the built-in interpreter's
        # reports among them: each line they leave on standard error is
        # marked as the utility's own.
        def read_only(name):
            self.write(name, SMALL_IN)
            os.chmod(self.path(name), 0o444)

        cases = [
            ("read-only old backup", ("-A", "DIR01"),
             lambda: read_only("DIR01.BAK"), e.lib.NOT_ALL_CLEANED),
            ("read-only FileDir", ("-A", "-B", "DIR01"),
             lambda: read_only("DIR01"), e.lib.NOT_ALL_CLEANED),
            ("unmapped drive", ("-A", "Q:\\DIR01"), None,
             e.lib.NOT_ALL_CLEANED),
            ("unknown letter", ("-X", "-A", "-B", "DIR01"), None, e.lib.DONE),
        ]
        for what, args, obstacle, rc in cases:
            with self.subTest(what):
                e.lib.remove_tree(self.dir)
                os.makedirs(self.dir)
                self.write("DIR01", SMALL_IN)
                if obstacle is not None:
                    obstacle()
                result = self.run_vx(*args, rc=rc)
                lines = result.stderr.splitlines()
                self.assertTrue(lines)
                for line in lines:
                    self.assertTrue(line.startswith(b"veldrix: "), line)


class DosComspec(E2ETestCase):
    """COMSPEC as a DOS-minded environment leaves it."""

    def test_values_that_mean_the_dos_default(self):
        for value in ("", "C:\\COMMAND.COM", "command.com",
                      "/usr/dos/COMMAND.COM"):
            with self.subTest(value=value):
                self.write("DIR01", SMALL_IN)
                result = self.run_vx("-A", "DIR01",
                                     env=e.child_env(COMSPEC=value))
                self.assertOutput(result.stdout, small_pass(
                    out(), "DIR01").totals(e.SMALL_RECORDS, e.SMALL_COMMENTS))
                self.assertEqual(result.stderr, b"")
                self.assertEqual(self.read("DIR01"), SMALL_OUT)

    @e.lib.posix_only("wine gives its programs a COMSPEC of its own")
    def test_an_interpreter_that_cannot_start_says_why(self):
        self.write("DIR01", SMALL_IN)
        missing = self.path("NOSUCH.EXE")
        result = self.run_vx("-A", "DIR01", env=e.child_env(COMSPEC=missing),
                             rc=e.lib.FATAL)
        self.assertEqual(result.stderr, (
            "veldrix: the command interpreter '%s' that COMSPEC names could"
            " not be started (File not found); remove COMSPEC from the"
            " environment to use the built-in one\n" % missing).encode())
        self.assertEqual(self.read("DIR01"), SMALL_IN)


class Unattended(E2ETestCase):
    def test_keys_from_a_pipe(self):
        self.write("DIR01", SMALL_IN)
        self.write("LIST", b"DIR01\r\n")
        keys = subprocess.Popen(["yes"], stdout=subprocess.PIPE)
        try:
            completed = subprocess.run(
                e.lib.command("-a", "-u", "@LIST"), stdin=keys.stdout,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
                env=e.child_env(), timeout=30)
        finally:
            keys.stdout.close()
            keys.kill()
            keys.wait()
        self.assertEqual(completed.returncode, e.lib.DONE, completed.stderr)
        self.assertOutput(completed.stdout, small_pass(
            out().using_list("LIST"), "DIR01").totals(
                e.SMALL_RECORDS, e.SMALL_COMMENTS))
        self.assertEqual(self.read("DIR01"), SMALL_OUT)

    def test_dev_null_as_from_a_careless_cron_line_tells(self):
        self.write("DIR01", SMALL_IN)
        result = self.run_vx("-A", "DIR01", stdin_file="/dev/null",
                             rc=e.lib.STOPPED)
        self.assertIn(b"standard input ran out", result.stderr)
        self.assertEqual(self.read("DIR01"), SMALL_IN)


if __name__ == "__main__":
    e.main()
