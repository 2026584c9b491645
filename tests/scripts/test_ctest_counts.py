"""The counts that scripts/test_all.sh gives for a ctest log: a skipped test
is counted as skipped, never as passed."""

import os
import subprocess
import unittest

AWK = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                   os.pardir, "scripts", "ctest_counts.awk")

ALL_PASSED = """\
1/2 Test #1: Text.Mid ...............   Passed    0.01 sec
2/2 Test #2: Text.Left ..............   Passed    0.01 sec

100% tests passed, 0 tests failed out of 2

Total Test time (real) =   0.02 sec
"""

ONE_SKIPPED = """\
 1/3 Test  #1: Files.Open ...........   Passed    0.01 sec
 2/3 Test  #2: Files.ReadOnly .......***Skipped   0.01 sec
/repo/src/files/channels_test.cc:397: Skipped
the super-user may write anywhere
 3/3 Test  #3: e2e_board ............   Passed    0.40 sec

100% tests passed, 0 tests failed out of 3

Total Test time (real) =   0.41 sec

The following tests did not run:
\t  2 - Files.ReadOnly (Skipped)
"""

SKIPPED_AND_FAILED = """\
 1/5 Test  #1: a ....................   Passed    0.01 sec
 2/5 Test  #2: b ....................***Failed    0.01 sec
a line of the failed test's output that ends in (Skipped)
 3/5 Test  #3: c ....................***Skipped   0.01 sec
 4/5 Test  #4: d ....................***Skipped   0.01 sec
 5/5 Test  #5: e ....................   Passed    0.01 sec

80% tests passed, 1 tests failed out of 5

Total Test time (real) =   0.06 sec

The following tests did not run:
\t  3 - c (Skipped)
\t  4 - d (Skipped)

The following tests FAILED:
\t  2 - b (Failed)
"""


def counts(log):
    return subprocess.run(["awk", "-f", AWK], input=log.encode(),
                          stdout=subprocess.PIPE, check=True).stdout.decode()


class CtestCounts(unittest.TestCase):
    def test_logs(self):
        cases = [
            (ALL_PASSED, "2/2 passed, 0 skipped\n"),
            (ONE_SKIPPED, "2/3 passed, 1 skipped\n"),
            (SKIPPED_AND_FAILED, "2/5 passed, 2 skipped\n"),
        ]
        for log, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(counts(log), expected)


if __name__ == "__main__":
    unittest.main()
