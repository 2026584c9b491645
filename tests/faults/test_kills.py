"""SIGKILL (and now and then SIGTERM) at random moments of a run over a
large FileDir: whatever the moment, the FileDir is whole, either as it was
or fully cleaned, and a backup is either its old content or a whole copy of
the FileDir as the run found it."""

import os
import random
import signal
import subprocess
import tempfile
import time

import faults_common as f
from faults_common import FaultTestCase

FILEDIR = "DIR01"
LINES = 300000
KILLS = 50
SEED = 1993
# A backup from an earlier run, of a different size and content.
OLD_BACKUP = b"an older backup line, not the FileDir\r\n" * 40000


class Kills(FaultTestCase):
    @classmethod
    def setUpClass(cls):
        cls.original, cls.cleaned = f.generated_filedir(LINES)
        cls.keys = tempfile.TemporaryFile()
        cls.keys.write(f.keys(LINES + 16))

    @classmethod
    def tearDownClass(cls):
        cls.keys.close()

    def start(self, args):
        self.keys.seek(0)
        return subprocess.Popen(f.lib.command(*args), stdin=self.keys,
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, cwd=self.dir,
                                env=f.child_env())

    def restore(self, backup):
        """Every run starts from the same state: the original FileDir, the
        old backup where the run makes one, nothing else."""
        for name in self.names():
            os.remove(self.path(name))
        self.write(FILEDIR, self.original)
        if backup:
            self.write(FILEDIR + ".BAK", OLD_BACKUP)

    def full_run_seconds(self, args, backup):
        self.restore(backup)
        began = time.monotonic()
        process = self.start(args)
        self.assertEqual(process.wait(), 0)
        took = time.monotonic() - began
        self.assertEqual(self.read(FILEDIR), self.cleaned)
        return took

    def kill_at_random_moments(self, backup):
        args = ["-A", FILEDIR] if backup else ["-A", "-B", FILEDIR]
        # The median of a few runs: the first one may still pay for a cold
        # cache.
        duration = sorted(self.full_run_seconds(args, backup)
                          for _ in range(3))[1]
        moments = random.Random(SEED + backup).sample(range(10**6), KILLS)
        figures = {"killed while running": 0, "had ended already": 0}
        states = {}
        strays = {}
        for number, moment in enumerate(moments):
            delay = duration * moment / 10**6
            # Every fourth one a SIGTERM, which must end the run as well.
            kind = signal.SIGTERM if number % 4 == 3 else signal.SIGKILL
            with self.subTest(delay=delay, signal=kind.name):
                self.restore(backup)
                process = self.start(args)
                time.sleep(delay)
                ended = process.poll() is not None
                process.send_signal(kind)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
                    self.fail("%s did not end the run" % kind.name)
                figures["had ended already" if ended
                        else "killed while running"] += 1

                state = []
                content = self.read(FILEDIR)
                if content == self.cleaned:
                    state.append("FileDir cleaned")
                else:
                    self.assertEqual(content, self.original,
                                     "the FileDir is neither old nor new")
                    state.append("FileDir old")
                if backup:
                    content = self.read(FILEDIR + ".BAK")
                    if content == OLD_BACKUP:
                        state.append("backup old")
                    else:
                        self.assertEqual(content, self.original,
                                         "a partial backup")
                        state.append("backup new")
                    # The old backup goes only with the FileDir's old
                    # content: until then it waits, whole, set aside.
                    if content != OLD_BACKUP and state[0] == "FileDir old":
                        aside = [name for name in self.names()
                                 if name.startswith(b"." + f.as_bytes(
                                     FILEDIR) + b".BAK.veldrix-aside")]
                        self.assertEqual(len(aside), 1, self.names())
                        self.assertEqual(self.read(aside[0]), OLD_BACKUP)
                        state.append("old backup set aside")
                else:
                    self.assertNotIn(f.as_bytes(FILEDIR + ".BAK"),
                                     self.names())
                if f.as_bytes(FILEDIR + ".TMP") in self.names():
                    state.append(".TMP left")
                state = ", ".join(state)
                states[state] = states.get(state, 0) + 1
                # A COPY cut short by the kill may leave its hidden new
                # file; nothing else may appear.
                known = {FILEDIR, FILEDIR + ".BAK", FILEDIR + ".TMP"}
                for name in self.names():
                    if os.fsdecode(name) not in known:
                        self.assertTrue(name.startswith(b"."), name)
                        target = os.fsdecode(name[1:].rsplit(b".", 2)[0])
                        strays[target] = strays.get(target, 0) + 1
        # Whatever the last kill left behind, a new run does the whole job.
        start = self.read(FILEDIR)
        process = self.start(args)
        self.assertEqual(process.wait(), 0)
        self.assertEqual(self.read(FILEDIR), self.cleaned)
        self.assertNotIn(f.as_bytes(FILEDIR + ".TMP"), self.names())
        if backup:
            self.assertEqual(self.read(FILEDIR + ".BAK"), start)
        print("\n%s: full run %.3f s; %s; outcomes: %s; hidden new files of"
              " a COPY cut short: %s"
              % ("with backup" if backup else "without backup", duration,
                 ", ".join("%s %d" % item for item in figures.items()),
                 "; ".join("%s: %d" % item for item in sorted(states.items())),
                 ", ".join("for %s %d" % item for item in sorted(
                     strays.items())) or "none"))

    def test_with_backup(self):
        self.kill_at_random_moments(backup=True)

    def test_without_backup(self):
        self.kill_at_random_moments(backup=False)


if __name__ == "__main__":
    f.main()
