"""Shared pieces of the fault tests: running the built binary with harmless
standard input, the console bytes it writes to a redirected standard
output, FileDirs generated deterministically, the line-file reading rules
as a model, and snapshots of a directory tree."""

import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

BINARY = None

# The exit code that tells CTest a test was skipped.
SKIP = 77

WIDTH = 80
CRLF = b"\r\n"

FATAL_REPORT = re.compile(
    rb"\r\n(?P<message>[^\r\n]+) in line No line number in module VELDRIX "
    rb" at address [0-9A-F]{4}:[0-9A-F]{4}\r\n\Z")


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

    def _end_line(self):
        self.data += CRLF
        self.column = 1

    def banner(self):
        return (self.line("VELDRIX v1.50 - The Quorvane for PCBoard BBS"
                          " - 02/01/93")
                .line("Removes generated comments from the descriptions of"
                      " PCBoard FileDirs")
                .line())

    def backup(self, path, backup_path):
        return (self.text("Backing up '").text(path).text("' to '")
                .text(backup_path).line("'...").line())

    def processing(self, path):
        return (self.text("Now processing filedir '").text(path).line("'...")
                .line().line("Press <ESC> during processing to ABORT...")
                .line())

    def open_failed(self, path):
        return (self.beep().text("ERROR! Could not open PCBoard FileDir '")
                .text(path).line("'").line())

    def temp_failed(self, temp_path):
        return (self.beep().text("ERROR! Could not open temporary file '")
                .text(temp_path).line("'").line())

    def copy_back_failed(self, temp_path, path):
        return (self.beep().text("ERROR! Could not copy temporary file '")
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
                .text("Total records processed:").text(b" %d " % records)
                .line().text("Total comments removed:")
                .text(b" %d " % comments).line())

    def bytes(self):
        return bytes(self.data)


def out():
    """A console that has printed the banner already."""
    return Console().banner()


def primary(fields, description):
    """A primary line: leading fields in columns 1 to 33, the description
    from column 34."""
    return fields.ljust(33) + description


def continuation(description):
    return " " * 31 + "| " + description


def filedir(lines):
    return b"".join(as_bytes(line) + CRLF for line in lines)


def generated_filedir(count):
    """A FileDir of `count` lines, the same every time, and its cleaned form
    under -A: every primary line loses a newest-date comment, so the cleaned
    file differs from the original all through."""
    lines = []
    for i in range(count):
        kind = i % 3
        if kind == 0:
            fields = "F%06d.ZIP  %7d  01-15-93" % (i, i * 7 % 999999)
            lines.append(primary(fields, "Game number %d Newest: 01/12/93"
                                 " fun" % i))
        elif kind == 1:
            lines.append(continuation("More text for number %d" % i))
        else:
            lines.append(continuation("Uploaded by: Sysop %d" % i))
    original = filedir(lines)
    cleaned = original.replace(b" Newest: 01/12/93 fun", b" fun")
    return original, cleaned


def dos_lines(data):
    """The lines that the line files deliver from the bytes of a file: the
    text ends at the first Ctrl-Z; NUL is dropped; CR ends a line and takes
    an LF right after it along; LF is an ordinary byte, and so is a CR that
    follows an LF of the line; the data running out ends the last line."""
    data = as_bytes(data)
    stop = data.find(b"\x1a")
    if stop >= 0:
        data = data[:stop]
    lines = []
    at = 0
    while at < len(data):
        line = bytearray()
        while at < len(data):
            byte = data[at]
            at += 1
            if byte == 0:
                continue
            if byte == 13:
                if line and line[-1] == 10:
                    line.append(13)
                    continue
                if at < len(data) and data[at] == 10:
                    at += 1
                break
            line.append(byte)
        lines.append(bytes(line))
    return lines


def cleaned_under_u(lines):
    """What -U alone leaves of lines that hold no uploader comment: trailing
    spaces go; a continuation line (first "|" in columns 1 to 33) shorter
    than 34 characters is dropped; every other line stays as it is."""
    kept = []
    for line in lines:
        assert b"Uploaded by:" not in line
        line = line.rstrip(b" ")
        bar = line.find(b"|") + 1
        if 0 < bar < 34 and len(line) < 34:
            continue
        kept.append(line)
    return b"".join(line + CRLF for line in kept)


def keys(count):
    """Harmless key-poll bytes: spaces."""
    return b" " * count


def snapshot(root, ignore=()):
    """Every entry under `root`: relative path (bytes) to its kind, mode and
    content digest."""
    root = os.fsencode(root)
    ignore = {os.fsencode(name) for name in ignore}
    entries = {}
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            full = os.path.join(directory, name)
            relative = os.path.relpath(full, root)
            if relative in ignore:
                continue
            info = os.lstat(full)
            if stat.S_ISREG(info.st_mode):
                with open(full, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                entries[relative] = ("file", stat.S_IMODE(info.st_mode),
                                     digest)
            elif stat.S_ISDIR(info.st_mode):
                entries[relative] = ("dir", stat.S_IMODE(info.st_mode))
            else:
                entries[relative] = ("other", info.st_mode)
    return entries


def child_env(**extra):
    env = dict(os.environ)
    env.pop("COMSPEC", None)
    env.update(extra)
    return env


class Result:
    def __init__(self, completed):
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.returncode = completed.returncode


def run_binary(args, cwd, stdin=b"", env=None, timeout=60, prefix=()):
    """Runs the binary with standard input from a file holding `stdin`."""
    argv = list(prefix) + [BINARY] + [as_bytes(a) for a in args]
    with tempfile.TemporaryFile() as source:
        source.write(stdin)
        source.seek(0)
        completed = subprocess.run(argv, stdin=source, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=cwd,
                                   env=env if env is not None else child_env(),
                                   timeout=timeout)
    return Result(completed)


def remove_tree(path):
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            full = os.path.join(root, name)
            if not os.path.islink(full):
                os.chmod(full, stat.S_IRWXU)
    shutil.rmtree(path, ignore_errors=True)


class FaultTestCase(unittest.TestCase):
    """Each test works in its own short temporary directory, which is also
    the binary's working directory."""

    maxDiff = None

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vf", dir="/tmp")
        self.addCleanup(remove_tree, self.dir)

    def path(self, name, root=None):
        return os.path.join(os.fsencode(root or self.dir), as_bytes(name))

    def write(self, name, data, root=None):
        with open(self.path(name, root), "wb") as f:
            f.write(as_bytes(data))

    def read(self, name, root=None):
        with open(self.path(name, root), "rb") as f:
            return f.read()

    def names(self, root=None):
        return sorted(os.listdir(os.fsencode(root or self.dir)))

    def run_vx(self, *args, stdin=None, cwd=None, env=None, prefix=()):
        result = run_binary(args, cwd or self.dir,
                            stdin=keys(4096) if stdin is None else stdin,
                            env=env, prefix=prefix)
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


def main(skip_check=None):
    """Takes the binary's path from the command line, runs an optional
    check that may skip the whole script (it returns a reason), then the
    tests."""
    global BINARY
    if len(sys.argv) < 2:
        sys.exit("usage: %s PATH_TO_VELDRIX [unittest args]" % sys.argv[0])
    BINARY = os.path.abspath(sys.argv.pop(1))
    if skip_check is not None:
        reason = skip_check()
        if reason:
            print("SKIP: " + reason)
            sys.exit(SKIP)
    unittest.main()
