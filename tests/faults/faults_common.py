"""Pieces of the fault tests that only they use: FileDirs generated
deterministically, snapshots of a directory tree, and the test case whose
file helpers take byte names. The console model, FileDir line builders,
the runner and the model of the rules (veldrix_model) are shared with the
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
    """Takes the paths of the binary and of the model program from the
    command line, runs an optional check that may skip the whole script (it
    returns a reason), then the tests."""
    lib.take_binary(skip_check, model=True)
    unittest.main()
