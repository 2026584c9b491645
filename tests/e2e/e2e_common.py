"""Pieces of the end-to-end tests that only they use: FileDirs whose
cleaned form is known, the command line's own error messages, and the test
case whose file helpers take plain str names. The console model, FileDir
line builders and the runner are shared with the fault tests."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir, "common"))

import veldrix_testlib as lib  # noqa: E402
from veldrix_testlib import (  # noqa: E402,F401
    BANNER, BANNER_SECOND, FATAL_REPORT, Console, as_bytes, child_env,
    continuation, filedir, out, primary)

NO_TARGET = "ERROR: You must at least specify a 'filedir' or [@list]"
NO_OPTION = "ERROR: You must specify at least one comment removal option"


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


class E2ETestCase(lib.BinaryTestCase):
    """Names are str, relative to the test's directory."""

    dir_prefix = "vx"
    run_timeout = 30


def main():
    lib.take_binary()
    unittest.main()
