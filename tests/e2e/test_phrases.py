"""--phrases=FILE: a sysop's own rules beside the removal letters. The
sample examples/peers.phrases removes every line its comments show; a run
with rules writes what the model of the rules writes, in single and list
mode; a rules file that cannot be used stops the run before anything is
opened, as a faulty command line does.

Arguments: the veldrix binary, the model program (veldrix_model)."""

import os
import re

import e2e_common as e
from e2e_common import E2ETestCase, continuation, filedir, out, primary

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                    os.pardir, os.pardir)
SAMPLE_RULES = os.path.join(ROOT, "examples", "peers.phrases")
FIELDS = "GAME%02d.ZIP    12345  01-12-93"


def sample_examples():
    """The rules of the sample with the FileDir line shown above each, in
    its comment ("#     | ..." for a continuation line, "#     ..." for a
    description)."""
    with open(SAMPLE_RULES, "rb") as f:
        lines = f.read().decode("cp437").split("\n")
    found, shown = [], None
    for line in lines:
        if line.startswith("#     "):
            shown = line[len("#     "):]
        elif line and not line.startswith("#"):
            kind, text = line.split(" ", 1)
            found.append((kind, text, shown))
            shown = None
    return found


class Phrases(E2ETestCase):
    run_timeout = 60

    def model_run(self, options, data):
        """The model's run, its rules file named from the test's directory
        as the binary's is."""
        return e.lib.model_run(
            [re.sub(r"^--phrases=", "--phrases=" + self.dir + os.sep, word)
             for word in options], data)

    def run_against_model(self, options, data, name="DIR01"):
        """A run with `options` on FileDir `name` holding `data`: the same
        bytes and counts as the model gives."""
        self.write(name, data)
        expected, records, comments = self.model_run(options, data)
        result = self.run_vx(*options, name)
        self.assertOutput(result.stdout, out().pass_start(name, name + ".BAK")
                          .totals(records, comments))
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.read(name), expected)
        self.assertEqual(self.read(name + ".BAK"), data)
        return expected

    def test_the_sample_removes_every_line_it_shows(self):
        examples = sample_examples()
        self.assertGreaterEqual(len(examples), 6)
        lines = []
        for number, (kind, text, shown) in enumerate(examples):
            self.assertIsNotNone(shown, "%s %s shows no line" % (kind, text))
            self.assertIn(text, shown)
            lines.append(primary(FIELDS % number, "A game of the board"))
            if shown.startswith("| "):
                lines.append(continuation(shown[2:]))
            else:
                lines[-1] = primary(FIELDS % number, shown)
            lines.append(continuation("Kept %d" % number))
        with open(SAMPLE_RULES, "rb") as f:
            self.write("peers.phrases", f.read())
        with open(os.path.join(ROOT, "examples", "DIR01"), "rb") as f:
            board_sample = f.read()
        data = filedir(lines) + board_sample
        for options in (["--phrases=peers.phrases"],
                        ["-a", "-u", "--phrases=peers.phrases"]):
            with self.subTest(options=options):
                cleaned = self.run_against_model(options, data)
                for kind, text, _ in examples:
                    self.assertNotIn(text.encode("cp437"), cleaned, text)
                for number in range(len(examples)):
                    self.assertIn(b"Kept %d\r\n" % number, cleaned)

    def test_every_list_entry_is_cleaned_with_the_rules(self):
        self.write("RULES", b"line -> DizIt\r\nrest ULed by\r\n")
        data = filedir([primary(FIELDS % 1, "Puzzles Newest: 01/12/93 x"),
                        continuation("-> DizIt 2.1"),
                        primary(FIELDS % 2, "Chess ULed by Kim"),
                        continuation("Kept")])
        expected, records, comments = self.model_run(
            ["-n", "--phrases=RULES"], data)
        self.assertEqual(comments, 3)
        self.write("DIR01", data)
        self.write("DIR02", data)
        self.write("LIST", b"DIR01\r\nDIR02\r\n")
        result = self.run_vx("--phrases=RULES", "-n", "@LIST")
        console = out().using_list("LIST")
        for name in ("DIR01", "DIR02"):
            console.pass_start(name, name + ".BAK")
        self.assertOutput(result.stdout,
                          console.totals(2 * records, 2 * comments))
        self.assertEqual(self.read("DIR01"), expected)
        self.assertEqual(self.read("DIR02"), expected)

    def test_a_faulty_rules_file_opens_nothing(self):
        data = filedir([primary(FIELDS % 1, "Puzzles Newest: 01/12/93 x")])
        rows = [
            (b"cut ok\r\n\r\nkill x\r\n", "RULES", "line 3"),
            (b"line  -> DizIt\n", "RULES", "line 1"),
            (b"rest x\ty\n", "RULES", "line 1"),
            (b"cut\n", "RULES", "line 1"),
            (None, "MISSING", "cannot open"),
        ]
        for rules, name, where in rows:
            for preview in ([], ["--dry-run"]):
                with self.subTest(rules=rules, preview=preview):
                    if rules is not None:
                        self.write(name, rules)
                    self.write("DIR01", data)
                    result = self.run_vx(*preview, "-n", "--phrases=" + name,
                                         "DIR01", stdin=b"",
                                         rc=e.lib.BAD_COMMAND_LINE)
                    # As for a faulty option word: the banner, none in a
                    # preview.
                    self.assertOutput(result.stdout,
                                      b"" if preview else out().bytes())
                    notes = result.stderr.decode().splitlines()
                    self.assertEqual(len(notes), 1, notes)
                    self.assertTrue(notes[0].startswith("veldrix: "))
                    self.assertIn("'%s'" % name, notes[0])
                    self.assertIn(where, notes[0])
                    self.assertEqual(self.names(), ["DIR01"] + (
                        [name] if rules else []))
                    self.assertEqual(self.read("DIR01"), data)
                    for left in self.names():
                        os.remove(self.path(left))


if __name__ == "__main__":
    e.lib.take_binary(model=True)
    import unittest
    unittest.main()
