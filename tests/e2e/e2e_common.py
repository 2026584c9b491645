"""Shared pieces of the end-to-end tests: running the built binary, the
console bytes it is expected to write to a redirected standard output, and
FileDir lines built column by column."""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

BINARY = None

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

NO_TARGET = "ERROR: You must at least specify a 'filedir' or [@list]"
NO_OPTION = "ERROR: You must specify at least one comment removal option"

FATAL_REPORT = re.compile(
    rb"\r\n(?P<message>[^\r\n]+) in line No line number in module VELDRIX "
    rb" at address [0-9A-F]{4}:[0-9A-F]{4}\r\n\Z")

WIDTH = 80
CRLF = b"\r\n"


def as_bytes(value):
    if isinstance(value, bytes):
        return value
    return value.encode("latin-1")


class Console:
    """The bytes of redirected console output: every print is one item that
    starts a new line when it does not fit on the rest of an 80-column
    line; line ends are CR LF; a beep is the byte 07h and takes no
    column."""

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


# A FileDir that touches every rule the -A options bring into play, with
# the lines that the cleaning keeps (None: dropped). Six comments are cut.
SAMPLE = [
    (primary("DOOM.ZIP      123456  01-15-93", "Great games. Newest: 01/12/93 Fun"),
     primary("DOOM.ZIP      123456  01-15-93", "Great games. Fun")),
    (continuation("More levels"), continuation("More levels")),
    (primary("ARCADE.ZIP    345678  01-12-93",
             "Arcade pack 12 Files - Newest: 01/12/93"),
     primary("ARCADE.ZIP    345678  01-12-93", "Arcade pack")),
    (continuation("01/12/93"), None),
    (primary("CHESS.ZIP      98304  12-31-92",
             "Great games. Latest File Date in ZIP: 01/12/93"),
     primary("CHESS.ZIP      98304  12-31-92", "Great games.")),
    (continuation("Anything here"), None),
    (continuation("Kept line   "), continuation("Kept line")),
    (primary("SIZE.ZIP        4096  11-05-92",
             "Great games. Uncompressed Size: 345,678 bytes"),
     primary("SIZE.ZIP        4096  11-05-92", "Great games. bytes")),
    (continuation("bytes, 3 files"), continuation(", 3 files")),
    (continuation("bytes"), None),
    ("", ""),
    (primary("FILES.ZIP       2048  10-01-92", "Arcade pack Files: 12 Fun"),
     primary("FILES.ZIP       2048  10-01-92", "Arcade pack Fun")),
    (primary("UP.ZIP          1024  09-01-92", "Great games. Uploaded by: Sysop"),
     primary("UP.ZIP          1024  09-01-92", "Great games. Uploaded by: Sysop")),
    ("   Games area    ", "   Games area"),
    (continuation("Newest: 01/12/93"), None),
    (continuation("Next continuation"), None),
    (primary("CAPS.ZIP         512  08-01-92", "FILES: 12 stays NEWEST: too"),
     primary("CAPS.ZIP         512  08-01-92", "FILES: 12 stays NEWEST: too")),
]
SAMPLE_IN = filedir(line for line, _ in SAMPLE)
SAMPLE_OUT = filedir(kept for _, kept in SAMPLE if kept is not None)
SAMPLE_RECORDS = len(SAMPLE)
SAMPLE_COMMENTS = 6

# Three lines, nothing dropped, two comments cut with -A.
SMALL = [
    (primary("A.ZIP  1000  01-01-93", "Fun game Newest: 01/12/93 ok"),
     primary("A.ZIP  1000  01-01-93", "Fun game ok")),
    (continuation("More text"), continuation("More text")),
    (primary("B.ZIP  2000  01-02-93", "Tool Old: 01/01/90 nice"),
     primary("B.ZIP  2000  01-02-93", "Tool nice")),
]
SMALL_IN = filedir(line for line, _ in SMALL)
SMALL_OUT = filedir(kept for _, kept in SMALL)
SMALL_RECORDS = 3
SMALL_COMMENTS = 2

# Enough key-poll bytes for any of these runs.
PLENTY = b" " * 4096


def child_env():
    """The environment of a run: without COMSPEC, so that the built-in
    interpreter makes the copies."""
    env = dict(os.environ)
    env.pop("COMSPEC", None)
    return env


class Result:
    def __init__(self, completed):
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.returncode = completed.returncode


class E2ETestCase(unittest.TestCase):
    """Each test works in its own short temporary directory, which is also
    the binary's working directory."""

    maxDiff = None

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vx", dir="/tmp")
        self.addCleanup(self._remove_dir)

    def _remove_dir(self):
        for root, dirs, files in os.walk(self.dir):
            for name in dirs + files:
                path = os.path.join(root, name)
                if not os.path.islink(path):
                    os.chmod(path, stat.S_IRWXU)
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        full = self.path(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(as_bytes(data))

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def names(self, sub=""):
        return sorted(os.listdir(self.path(sub) if sub else self.dir))

    def run_vx(self, *args, stdin=PLENTY, stdin_file=None, check_rc=True):
        """Runs the binary with the arguments (str or bytes), standard input
        from a file holding `stdin` (or from `stdin_file`), and returns the
        captured output. Every end of the run gives exit code 0."""
        argv = [BINARY] + [as_bytes(a) for a in args]
        if stdin_file is not None:
            source = open(stdin_file, "rb")
        else:
            source = tempfile.TemporaryFile()
            source.write(stdin)
            source.seek(0)
        with source:
            completed = subprocess.run(argv, stdin=source,
                                       stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, cwd=self.dir,
                                       env=child_env(), timeout=30)
        result = Result(completed)
        if check_rc:
            self.assertEqual(result.returncode, 0,
                             "exit code; stdout=%r stderr=%r"
                             % (result.stdout[-400:], result.stderr[-400:]))
        return result

    def assertOutput(self, actual, expected):
        """Compares console bytes line by line, so a mismatch shows where."""
        if isinstance(expected, Console):
            expected = expected.bytes()
        if actual != expected:
            self.assertEqual(actual.split(b"\n"), expected.split(b"\n"))


def main():
    global BINARY
    if len(sys.argv) < 2:
        sys.exit("usage: %s PATH_TO_VELDRIX [unittest args]" % sys.argv[0])
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main()
