"""Pieces shared by the script-driven suites that run the built binary: the
console bytes it writes to a redirected standard output, FileDir lines built
column by column, running the binary with harmless standard input, and a
test case that works in a temporary directory of its own."""

import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

# Set from the command line by take_binary(): the binary under test, and
# for the suites given it the model of the rules as a program
# (veldrix_model).
BINARY = None
MODEL = None

# A command that every run of the binary goes through, from the
# environment: "wine64" for a Windows build run on Linux.
RUN_PREFIX = shlex.split(os.environ.get("VELDRIX_RUN_PREFIX", ""))

# The system the binary was built for: "windows" or (by default) "posix".
TARGET = os.environ.get("VELDRIX_TARGET", "posix")


def posix_only(why):
    """Skips a test that holds only for a POSIX build, saying why."""
    return unittest.skipIf(TARGET == "windows", "POSIX only: " + why)


def host_path(path):
    """A host path of the test's as the binary names it in a note: under
    wine the host's root is drive Z:."""
    return "Z:" + path if TARGET == "windows" else path


def command(*args):
    """The argument vector that runs the binary with `args`."""
    return RUN_PREFIX + [BINARY] + [as_bytes(a) for a in args]

# The exit code that tells CTest a test was skipped.
SKIP = 77

WIDTH = 80
CRLF = b"\r\n"

BANNER = "VELDRIX v1.50 - The Quorvane for PCBoard BBS - 02/01/93"
BANNER_SECOND = ("Removes generated comments from the descriptions of PCBoard"
                 " FileDirs")

USAGE = [
    "Usage:   VELDRIX [options] [FileDir]|[@List]",
    "Example: VELDRIX -A -U D:\\PCB\\MAIN\\DIR01",
    "         VELDRIX -F -N -O @MAINCONF.VDX",
    "",
    "Options: -F = remove File related comments; '# Files' or 'Files: #",
    "         -N = remove Newest file comments; 'New:' or 'Newest:'",
    "         -O = remove Oldest file comments; 'Old:' or 'Oldest:'",
    "         -L = remove Date related comments; 'Last Revised'"
    " 'Latest File Date'",
    "         -S = remove Size related comments; 'Uncompressed Size:'",
    "         -U = remove Uploaded by comments; 'Uploaded by:",
    "         -A = remove ALL comments except for 'Uploaded by:' comment",
    "         -B = do NOT create a backup file (Default = backup created)",
]

FATAL_REPORT = re.compile(
    rb"\r\n(?P<message>[^\r\n]+) in line No line number in module VELDRIX "
    rb" at address [0-9A-F]{4}:[0-9A-F]{4}\r\n\Z")

# The exit statuses of a run.
DONE = 0            # every FileDir cleaned, or the usage screen asked for
NOT_ALL_CLEANED = 1  # some FileDir not cleaned, or the list not opened
BAD_COMMAND_LINE = 2
STOPPED = 3         # Escape, or standard input ran out
FATAL = 4

# Enough key-poll bytes (spaces, which do nothing) for any ordinary run.
PLENTY = b" " * 4096


def as_bytes(value):
    if isinstance(value, bytes):
        return value
    return value.encode("latin-1")


class Console:
    """The bytes of redirected console output: every print is one item that
    starts a new line when it does not fit on the rest of an 80-column
    line (and every item, even an empty one, once more than 80 characters
    stand on the line); line ends, and a CR or LF inside an item, are CR
    LF; NUL is not written; a beep is the byte 07h and takes no column."""

    def __init__(self):
        self.data = bytearray()
        self.column = 1

    def text(self, item):
        item = as_bytes(item)
        if self.column > 1 and len(item) > WIDTH - (self.column - 1):
            self._end_line()
        for byte in item:
            if byte in (10, 13):
                self._end_line()
            elif byte != 0:
                self.data.append(byte)
                self.column += 1
        return self

    def line(self, item=""):
        self.text(item)
        self._end_line()
        return self

    def beep(self):
        self.data += b"\x07"
        return self

    def count(self, value):
        self.text(b" %d " % value)
        self._end_line()
        return self

    def _end_line(self):
        self.data += CRLF
        self.column = 1

    # The messages of the run, piece by piece as the program prints them.

    def banner(self):
        return self.line(BANNER).line(BANNER_SECOND).line()

    def usage(self):
        for text in USAGE:
            self.line(text)
        return self

    def option_error(self, message):
        return self.beep().line(message).line().usage()

    def backup(self, path, backup_path):
        return (self.text("Backing up '").text(path).text("' to '")
                .text(backup_path).line("'...").line())

    def processing(self, path):
        return (self.text("Now processing filedir '").text(path).line("'...")
                .line().line("Press <ESC> during processing to ABORT...")
                .line())

    def pass_start(self, path, backup_path=None):
        if backup_path is not None:
            self.backup(path, backup_path)
        return self.processing(path)

    def open_failed(self, path):
        return (self.beep().text("ERROR! Could not open PCBoard FileDir '")
                .text(path).line("'").line())

    def temp_failed(self, temp_path):
        return (self.beep().text("ERROR! Could not open temporary file '")
                .text(temp_path).line("'").line())

    def list_failed(self, list_path):
        return (self.beep().text("ERROR! Could not open Input List file '")
                .text(list_path).line("'").line())

    def copy_back_failed(self, temp_path, path):
        return (self.beep()
                .text("ERROR! Could not copy temporary file '")
                .text(temp_path).text("' back to '").text(path).line("'")
                .line())

    def backup_failed(self, backup_path):
        return (self.beep().text("ERROR! Could not create backup file '")
                .text(backup_path).line("'").line())

    def using_list(self, list_path):
        return (self.text("Using List '").text(list_path)
                .line("' for filedir input..."))

    def escape(self):
        return self.beep().line("<ESC> key detected - Program Aborted!")

    def totals(self, records, comments):
        return (self.line("Done!").line()
                .text("Total records processed:").count(records)
                .text("Total comments removed:").count(comments))

    def bytes(self):
        return bytes(self.data)


def out():
    """A console that has printed the banner already."""
    return Console().banner()


def primary(fields, description):
    """A primary line: leading fields in columns 1 to 33, the description
    from column 34."""
    assert len(fields) <= 33 and "|" not in fields
    return fields.ljust(33) + description


def continuation(description):
    """A continuation line: "|" in column 32, a space, the description from
    column 34."""
    return " " * 31 + "| " + description


def filedir(lines):
    """The bytes of a DOS text file holding the lines."""
    return b"".join(as_bytes(line) + CRLF for line in lines)


def model_run(args, data):
    """What a run with the options `args` makes of a FileDir that holds
    `data`, by the model of the rules rather than the binary: the cleaned
    bytes, the lines read and the comments removed."""
    assert MODEL is not None, "the suite was not given veldrix_model"
    with tempfile.TemporaryDirectory(prefix="vmodel") as work:
        filedir = os.path.join(work, "FILEDIR")
        cleaned = os.path.join(work, "CLEANED")
        with open(filedir, "wb") as f:
            f.write(as_bytes(data))
        completed = subprocess.run(
            RUN_PREFIX + [MODEL] + [as_bytes(a) for a in args]
            + [filedir, cleaned], stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, timeout=60)
        if completed.returncode != 0:
            raise AssertionError("veldrix_model %r: exit %d: %r"
                                 % (args, completed.returncode,
                                    completed.stderr))
        records, comments = completed.stdout.split()
        with open(cleaned, "rb") as f:
            return f.read(), int(records), int(comments)


def text_after_ctrl_z(data):
    """Whether `data` holds text after its first Ctrl-Z: any byte but
    Ctrl-Z, NUL, CR and LF, the padding that may end a file. A run does not
    rewrite such a FileDir, as it would lose that text."""
    data = as_bytes(data)
    end = data.find(b"\x1a")
    return end >= 0 and any(b not in b"\x1a\0\r\n" for b in data[end:])


def child_env(**extra):
    """The environment of a run: without COMSPEC, so that the built-in
    interpreter makes the copies, and with `extra` added."""
    env = dict(os.environ)
    env.pop("COMSPEC", None)
    env.update(extra)
    return env


class Result:
    def __init__(self, completed):
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.returncode = completed.returncode


def run_binary(args, cwd, stdin=b"", stdin_file=None, env=None, timeout=60,
               prefix=()):
    """Runs the binary (after `prefix`, a wrapping command) with the
    arguments (str or bytes), standard input from a file holding `stdin`
    (or from the file `stdin_file`), and returns the captured output."""
    argv = list(prefix) + command(*args)
    if stdin_file is not None:
        source = open(stdin_file, "rb")
    else:
        source = tempfile.TemporaryFile()
        source.write(stdin)
        source.seek(0)
    with source:
        completed = subprocess.run(argv, stdin=source, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=cwd,
                                   env=env if env is not None else child_env(),
                                   timeout=timeout)
    return Result(completed)


def remove_tree(path):
    """Removes a test's directory even where a test took the access rights
    away from something in it."""
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            full = os.path.join(root, name)
            if not os.path.islink(full):
                os.chmod(full, stat.S_IRWXU)
    shutil.rmtree(path, ignore_errors=True)


class BinaryTestCase(unittest.TestCase):
    """Each test works in its own short temporary directory, which is also
    the binary's working directory. A suite sets the directory's name prefix
    and how long one run may take."""

    maxDiff = None
    dir_prefix = "vx"
    run_timeout = 60

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.dir_prefix, dir="/tmp")
        self.addCleanup(remove_tree, self.dir)

    def run_vx(self, *args, stdin=None, stdin_file=None, cwd=None, env=None,
               prefix=(), rc=DONE, check_rc=True):
        """Runs the binary in the test's directory (or `cwd`) with key-poll
        bytes that do nothing unless `stdin` or `stdin_file` is given, and
        checks that it ends with exit status `rc` unless `check_rc` is
        false."""
        result = run_binary(args, cwd or self.dir,
                            stdin=PLENTY if stdin is None else stdin,
                            stdin_file=stdin_file, env=env,
                            timeout=self.run_timeout, prefix=prefix)
        if check_rc:
            self.assertEqual(result.returncode, rc,
                             "exit status; stdout=%r stderr=%r"
                             % (result.stdout[-400:], result.stderr[-400:]))
        return result

    # names() gives bytes (any name a file system allows) or str.
    names_as_bytes = False

    def path(self, name, root=None):
        """`name` (str or bytes) in the test's directory or in `root`, of
        the same type as `name`."""
        root = root or self.dir
        if isinstance(name, bytes):
            return os.path.join(os.fsencode(root), name)
        return os.path.join(root, name)

    def write(self, name, data, root=None):
        """Writes `data` (str or bytes), making the directories above."""
        full = self.path(name, root)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(as_bytes(data))

    def read(self, name, root=None):
        with open(self.path(name, root), "rb") as f:
            return f.read()

    def names(self, root=None):
        """The names in the test's directory, or in `root` (absolute, or
        relative to the test's directory), sorted."""
        where = os.path.join(self.dir, root) if root else self.dir
        return sorted(os.listdir(os.fsencode(where) if self.names_as_bytes
                                 else where))

    def assertOutput(self, actual, expected):
        """Compares console bytes line by line, so a mismatch shows where."""
        if isinstance(expected, Console):
            expected = expected.bytes()
        if actual != expected:
            self.assertEqual(actual.split(b"\n"), expected.split(b"\n"))

    def assertFatal(self, actual, before, message):
        """Output `before`, then the fatal error report for `message`."""
        if isinstance(before, Console):
            before = before.bytes()
        self.assertTrue(actual.startswith(before),
                        "output before the report: %r" % actual[-600:])
        report = FATAL_REPORT.match(actual[len(before):])
        self.assertIsNotNone(report, "fatal report: %r"
                             % actual[len(before):])
        self.assertEqual(report.group("message"), as_bytes(message))


def take_binary(skip_check=None, model=False):
    """Takes the binary's path off the command line, and with `model` the
    model program's path after it, then runs an optional check that may
    skip the whole script (it returns a reason). Returns the binary's path;
    the unittest arguments are left on the command line."""
    global BINARY, MODEL
    wanted = 3 if model else 2
    if len(sys.argv) < wanted:
        sys.exit("usage: %s PATH_TO_VELDRIX%s [unittest args]"
                 % (sys.argv[0], " PATH_TO_VELDRIX_MODEL" if model else ""))
    BINARY = os.path.abspath(sys.argv.pop(1))
    if model:
        MODEL = os.path.abspath(sys.argv.pop(1))
    if skip_check is not None:
        reason = skip_check()
        if reason:
            print("SKIP: " + reason)
            sys.exit(SKIP)
    return BINARY
