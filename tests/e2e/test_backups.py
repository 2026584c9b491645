"""What a run does with the backups beside a FileDir and with the hidden
files it and earlier runs leave there: an existing backup is replaced only
when the FileDir is, a backup that a stopped run set aside is never lost,
and no file that is not the run's own is ever swept or put back."""

import os
import stat
import tempfile

import e2e_common as e
from e2e_common import E2ETestCase

# The only copy of the original, in the default mode.
OLD_BACKUP = b"the only copy of the original\r\n"
# A line the run cannot hold: the fatal error stop.
TOO_LONG_LINE = b"x" * 32767 + b"\r\n"

# An interpreter for COMSPEC that does what DOS COPY and DEL do: COPY
# writes over its destination in place. It refuses the copy back onto
# DIR01 when VX_REFUSE_COPY_BACK is set.
INTERPRETER = """#!/bin/sh
set -- $2
case "$1" in
  COPY)
    if [ "$3" = DIR01 ] && [ -n "$VX_REFUSE_COPY_BACK" ]; then exit 1; fi
    cat "$2" > "$3" ;;
  DEL) rm -f "$2" ;;
  *) exit 1 ;;
esac
"""


def hidden(names):
    return [name for name in names if name.startswith(".")]


class AnExistingBackupStays(E2ETestCase):
    """A pass that does not replace its FileDir (Escape, input that runs
    out, the fatal stop, a copy back that is refused) leaves an existing
    backup as it was and makes no numbered backup; where none existed, the
    new one is made as always."""

    # What ends the pass: the FileDir's bytes, the key bytes, the exit
    # status, and what the environment adds.
    ENDS = [
        ("Escape", e.SAMPLE_IN, b"  \x1b", e.lib.STOPPED, {}),
        ("input ran out", e.SAMPLE_IN, b"  ", e.lib.STOPPED, {}),
        ("input ran out at once", e.SAMPLE_IN, b"", e.lib.STOPPED, {}),
        ("the fatal stop", e.SAMPLE_IN + TOO_LONG_LINE, None, e.lib.FATAL,
         {}),
        ("a refused copy back", e.SAMPLE_IN, None, e.lib.NOT_ALL_CLEANED,
         {"VX_REFUSE_COPY_BACK": "1"}),
    ]
    # The backup control, and the numbered backups there beforehand.
    CONTROLS = [
        ([], []),
        (["--backup=numbered"], []),
        (["--backup=existing"], ["DIR01.BAK.~1~"]),
    ]

    def check(self, interpreter=None):
        for what, data, keys, rc, extra in self.ENDS:
            if "VX_REFUSE_COPY_BACK" in extra and interpreter is None:
                continue
            for control, numbered in self.CONTROLS:
                for backup_there in (True, False):
                    with self.subTest(end=what, control=control,
                                      backup=backup_there):
                        for name in self.names():
                            os.remove(self.path(name))
                        self.write("DIR01", data)
                        expected = ["DIR01", "DIR01.BAK"] + numbered
                        if backup_there:
                            self.write("DIR01.BAK", OLD_BACKUP)
                        for name in numbered:
                            self.write(name, b"numbered\r\n")
                        env = None
                        if interpreter is not None:
                            env = e.child_env(COMSPEC=interpreter, **extra)
                        self.run_vx(*control, "-A", "DIR01", stdin=keys,
                                    env=env, rc=rc)
                        self.assertEqual(self.read("DIR01"), data)
                        self.assertEqual(self.read("DIR01.BAK"),
                                         OLD_BACKUP if backup_there else data)
                        names = [n for n in self.names() if n != "DIR01.TMP"]
                        self.assertEqual(names, sorted(expected))

    def test_with_the_built_in_interpreter(self):
        self.check()

    def test_with_the_read_only_filedir_the_copy_back_refuses(self):
        self.write("DIR01", e.SMALL_IN)
        self.write("DIR01.BAK", OLD_BACKUP)
        os.chmod(self.path("DIR01"), stat.S_IRUSR | stat.S_IRGRP)
        self.run_vx("--backup=numbered", "-A", "DIR01",
                    rc=e.lib.NOT_ALL_CLEANED)
        self.assertEqual(self.read("DIR01"), e.SMALL_IN)
        self.assertEqual(self.read("DIR01.BAK"), OLD_BACKUP)
        self.assertEqual([n for n in self.names() if n != "DIR01.TMP"],
                         ["DIR01", "DIR01.BAK"])

    @e.lib.posix_only("the interpreter is a /bin/sh script")
    def test_with_an_external_interpreter(self):
        tools = tempfile.mkdtemp(prefix="vxi", dir="/tmp")
        self.addCleanup(e.lib.remove_tree, tools)
        interpreter = os.path.join(tools, "command.sh")
        with open(interpreter, "w") as script:
            script.write(INTERPRETER)
        os.chmod(interpreter, stat.S_IRWXU)
        self.check(interpreter)
        # And where the FileDir is replaced, the old backup is the one
        # the control says: gone, or kept as the next numbered one.
        for control, kept in (([], []), (["--backup=numbered"],
                                         ["DIR01.BAK.~1~"])):
            with self.subTest(replaced=control):
                for name in self.names():
                    os.remove(self.path(name))
                self.write("DIR01", e.SAMPLE_IN)
                self.write("DIR01.BAK", OLD_BACKUP)
                self.run_vx(*control, "-A", "DIR01",
                            env=e.child_env(COMSPEC=interpreter))
                self.assertEqual(self.read("DIR01"), e.SAMPLE_OUT)
                self.assertEqual(self.read("DIR01.BAK"), e.SAMPLE_IN)
                for name in kept:
                    self.assertEqual(self.read(name), OLD_BACKUP)
                self.assertEqual(self.names(),
                                 sorted(["DIR01", "DIR01.BAK"] + kept))


class ABackupSetAside(E2ETestCase):
    """The old backup waits under a hidden name of its own while the pass
    could still fail; one that a killed run left there is kept by the next
    run as the next numbered backup, with a note, unless a backup holds
    its bytes."""

    def test_left_by_a_killed_run(self):
        aside = ".DIR01.BAK.veldrix-aside1.tmp"
        for bytes_there, kept in ((OLD_BACKUP, "DIR01.BAK.~3~"),
                                  (b"the backup\r\n", None),
                                  (b"the second\r\n", None)):
            with self.subTest(kept=kept):
                for name in self.names():
                    os.remove(self.path(name))
                self.write("DIR01", e.SMALL_IN)
                self.write("DIR01.BAK", b"the backup\r\n")
                self.write("DIR01.BAK.~2~", b"the second\r\n")
                self.write(aside, bytes_there)
                result = self.run_vx("--backup=simple", "-A", "DIR01")
                self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
                self.assertEqual(self.read("DIR01.BAK"), e.SMALL_IN)
                expected = ["DIR01", "DIR01.BAK", "DIR01.BAK.~2~"]
                if kept is None:
                    self.assertEqual(result.stderr, b"")
                else:
                    expected.append(kept)
                    self.assertEqual(self.read(kept), OLD_BACKUP)
                    self.assertEqual(
                        result.stderr,
                        ("veldrix: the old file of 'DIR01.BAK' found as '%s'"
                         " holds bytes that no backup holds: it is kept as"
                         " '%s'\n" % (self.host(aside), kept)).encode())
                self.assertEqual(self.names(), sorted(expected))

    def host(self, name):
        path = self.path(name)
        if e.lib.TARGET == "windows":
            return "Z:" + path
        return path


@e.lib.posix_only("the Windows build makes side files of its own")
class FilesThatAreNotOurs(E2ETestCase):
    """Only hidden files of the run's own tagged form are ever swept or
    put back. The POSIX build makes no side files at all: none beside a
    FileDir is its own."""

    LOOKALIKES = [".DIR01.copy5.tmp", ".DIR01.old1.tmp", ".dir01.OLD2.TMP",
                  ".DIR01.veldrix-old1.tmp", ".DIR01.VELDRIX-COPY1.TMP",
                  ".DIR01.BAK.copy3.tmp", ".DIR01.BAK.veldrix-copy.tmp"]

    def test_are_left_as_they_are(self):
        self.write("DIR01", e.SMALL_IN)
        for name in self.LOOKALIKES:
            self.write(name, b"a user's file\r\n")
        # A hidden copy that a killed run left is ours, and goes.
        self.write(".DIR01.veldrix-copy7.tmp", b"half a copy")
        self.run_vx("-A", "DIR01")
        self.assertEqual(self.read("DIR01"), e.SMALL_OUT)
        self.assertEqual(hidden(self.names()), sorted(self.LOOKALIKES))
        for name in self.LOOKALIKES:
            self.assertEqual(self.read(name), b"a user's file\r\n")

    def test_a_missing_filedir_is_not_made_from_one(self):
        for name in (".DIR02.old1.tmp", ".DIR02.veldrix-old1.tmp"):
            self.write(name, e.SMALL_IN)
        result = self.run_vx("-A", "DIR02", rc=e.lib.NOT_ALL_CLEANED)
        self.assertIn(b"ERROR! Could not open PCBoard FileDir 'DIR02'",
                      result.stdout)
        self.assertEqual(self.names(),
                         [".DIR02.old1.tmp", ".DIR02.veldrix-old1.tmp"])


if __name__ == "__main__":
    e.main()
