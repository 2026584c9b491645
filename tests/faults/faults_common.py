"""Pieces of the fault tests that only they use: FileDirs generated
deterministically, the line-file reading rules as a model, snapshots of a
directory tree, and the test case whose file helpers take byte names. The
console model, FileDir line builders and the runner are shared with the
end-to-end tests."""

import hashlib
import os
import stat
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir, "common"))

import veldrix_testlib as lib  # noqa: E402
from veldrix_testlib import (  # noqa: E402,F401
    CRLF, as_bytes, child_env, continuation, filedir, out, primary,
    remove_tree, run_binary)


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
    an LF right after it along; an LF alone ends a line too; the data
    running out ends the last line."""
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
                if at < len(data) and data[at] == 10:
                    at += 1
                break
            if byte == 10:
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


class FaultTestCase(lib.BinaryTestCase):
    """Names are bytes or str, relative to the test's directory or to
    `root`, so that any byte a file system allows can be named."""

    dir_prefix = "vf"
    run_timeout = 60
    names_as_bytes = True


def main(skip_check=None):
    """Takes the binary's path from the command line, runs an optional
    check that may skip the whole script (it returns a reason), then the
    tests."""
    lib.take_binary(skip_check)
    unittest.main()
