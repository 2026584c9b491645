"""Every command of the examples in README.md ("### Examples") and in the
man page (EXAMPLES) runs as its text shows it, on a copy of the sample
board examples/board, and does what the text around it says: its exit
status, the FileDirs it cleans and backs up, the bytes it prints or logs.

The commands are read from the two documents themselves, so that neither
can show a command this suite does not run. Host paths of the examples
are moved into the test's directory: /srv/dosbox (the board),
/var/log, /tmp/board, and the installed /usr/local/bin/veldrix and
/usr/local/sbin/clean-filedirs.sh. Every example command must have its
outcome below: a new or changed example fails here until it gets one."""

import os
import re
import shutil
import subprocess

import e2e_common as e
from e2e_common import E2ETestCase

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
SAMPLE_BOARD = os.path.join(REPO, "examples", "board")
CLEANED_BOARD = os.path.join(HERE, "doc_examples_cleaned")

# The FileDirs of the sample board, relative to a board's folder.
FILEDIRS = ("c/PCB/DIR01", "d/FILES/DIR02")
# Lines and comments that -A -U finds in each.
RECORDS = {"c/PCB/DIR01": 31, "d/FILES/DIR02": 9}
COMMENTS = {"c/PCB/DIR01": 15, "d/FILES/DIR02": 3}

# cron runs its lines with this search path only.
CRON_PATH = "/usr/bin:/bin"

# Where the examples' host paths are in a test: (path, replacement), with
# {tmp} the test's directory.
HOST_PATHS = [
    ("/usr/local/", "{tmp}/usr/local/"),
    ("/srv/dosbox", "{tmp}/srv/dosbox"),
    ("/var/log/", "{tmp}/var/log/"),
    ("/tmp/board", "{tmp}/board"),
]


class Example:
    def __init__(self, where, command, setup, cron):
        self.where = where      # "README.md:73"
        self.command = command  # as the document shows it
        self.setup = setup      # the session's earlier export, cd and cp
        self.cron = cron        # a crontab line's command


def section(lines, start, is_end):
    """The lines (number, text) after the line `start` up to the first one
    for which `is_end` holds."""
    begin = lines.index(start)
    taken = []
    for number, text in enumerate(lines[begin + 1:], begin + 2):
        if is_end(text):
            break
        taken.append((number, text))
    return taken


def readme_blocks():
    with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks, block = [], None
    for number, text in section(lines, "### Examples",
                                lambda t: t.startswith(("## ", "### "))):
        if block is None and text.strip() == "```sh":
            block = []
        elif block is not None and text.strip() == "```":
            blocks.append(("README.md", block))
            block = None
        elif block is not None:
            block.append((number, text))
    return blocks


def unroff(text):
    """A line of a no-fill man page block as it reads on the screen."""
    text = text.replace("\\-", "-").replace("\\e", "\\")
    return text.replace("\\\\", "\\")


def man_blocks():
    with open(os.path.join(REPO, "doc", "veldrix.1"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks, block = [], None
    for number, text in section(lines, ".SH EXAMPLES",
                                lambda t: t.startswith(".SH ")):
        if text == ".nf":
            block = []
        elif text == ".fi":
            blocks.append(("doc/veldrix.1", block))
            block = None
        elif block is not None and not text.startswith("."):
            block.append((number, unroff(text)))
    return blocks


CRON_LINE = re.compile(r"^(?:[0-9*,/-]+\s+){5}(?P<command>\S.*)$")
CD_FIRST = re.compile(r"^(?P<cd>cd \S+) && ")


def examples():
    """The example commands of both documents, each with the commands of
    its session (its code block) that set the scene before it."""
    found = []
    for name, block in readme_blocks() + man_blocks():
        setup = []
        for number, text in block:
            text = text.strip()
            cron = False
            # A crontab line shown as a comment is an example too.
            if text.startswith("# crontab:"):
                text = text[len("# crontab:"):].strip()
                if not CRON_LINE.match(text):
                    continue
            elif text.startswith("#") or not text:
                continue
            match = CRON_LINE.match(text)
            if match:
                text, cron = match.group("command"), True
            if text.startswith(("export ", "cp ")):
                setup.append(text)
                continue
            # cron starts each of its lines afresh.
            found.append(Example("%s:%d" % (name, number), text,
                                 [] if cron else list(setup), cron))
            match = CD_FIRST.match(text)
            if match and not cron:
                setup.append(match.group("cd"))
    return found


def list_run(console, list_path):
    """The console bytes of -A -U over the sample board's list."""
    console.using_list(list_path)
    for dos in ("C:\\PCB\\DIR01", "D:\\FILES\\DIR02"):
        console.pass_start(dos, dos + ".BAK")
    return console.totals(sum(RECORDS.values()), sum(COMMENTS.values()))


def single_run(shown, filedir):
    """The console bytes of -A -U over one FileDir of the board, named as
    `shown`."""
    return e.out().pass_start(shown, shown + ".BAK").totals(
        RECORDS[filedir], COMMENTS[filedir])


class Outcome:
    """What an example does: the shell's exit status and standard output,
    the FileDirs it cleans (relative to the test's directory; each gets its
    .BAK, every other FileDir stays as it was), and the veldrix console
    bytes of the run, on standard output or in a log (relative to the test's
    directory)."""

    def __init__(self, cleaned, console, log=None, stdout=b"", status=0,
                 night=False):
        self.cleaned = cleaned
        self.console = console  # a function of the test's directory
        self.log = log
        self.stdout = stdout
        self.status = status
        # The log is the cron recipe's: a night of it, whose lines end in
        # LF only, around the console bytes.
        self.night = night


BOTH_SRV = ["srv/dosbox/" + name for name in FILEDIRS]

OUTCOMES = {
    # README "One FileDir, from its folder"; man page, first line. Keys
    # come from a file of spaces here.
    "cd /srv/dosbox/c/PCB && veldrix -a -u DIR01": Outcome(
        ["srv/dosbox/c/PCB/DIR01"],
        lambda tmp: single_run("DIR01", "c/PCB/DIR01")),
    # README and man page: the mapped drives and the board's own list.
    "cd /srv/dosbox/c/PCB && veldrix -a -u '@C:\\PCB\\MAIN.VDX'": Outcome(
        BOTH_SRV, lambda tmp: list_run(e.out(), "C:\\PCB\\MAIN.VDX")),
    # README "Unattended": the same session, keys from a pipe, a log, and
    # nothing echoed when the exit status is 0.
    "yes | veldrix -a -u '@C:\\PCB\\MAIN.VDX' >>/var/log/veldrix.log 2>&1"
    " || echo \"veldrix: exit $?\"": Outcome(
        BOTH_SRV, lambda tmp: list_run(e.out(), "C:\\PCB\\MAIN.VDX"),
        log="var/log/veldrix.log"),
    # README and man page crontab lines for the installed cron script: its
    # settings from the installed config file, or BOARD on the line; the
    # log in $BOARD.
    "/usr/local/sbin/clean-filedirs.sh": Outcome(
        BOTH_SRV, lambda tmp: list_run(e.out(), "C:\\PCB\\MAIN.VDX"),
        log="srv/dosbox/veldrix.log", night=True),
    "BOARD=/srv/dosbox DRIVES=\"C=c D=d\" KEEP_DAYS=14"
    " /usr/local/sbin/clean-filedirs.sh": Outcome(
        BOTH_SRV, lambda tmp: list_run(e.out(), "C:\\PCB\\MAIN.VDX"),
        log="srv/dosbox/veldrix.log", night=True),
    # README: the cron script on a copy of the sample board.
    "BOARD=/tmp/board DRIVES=\"C=c D=d\" VELDRIX=$PWD/build-demo/veldrix"
    " examples/clean-filedirs.sh; echo \"exit $?\"": Outcome(
        ["board/" + name for name in FILEDIRS],
        lambda tmp: list_run(e.out(), "C:\\PCB\\MAIN.VDX"),
        log="board/veldrix.log", stdout=b"exit 0\n", night=True),
    # Man page crontab line: drives mapped on the line itself, the list
    # named from the current folder.
    "cd /srv/dosbox/c/PCB && yes | VELDRIX_DRIVE_C=/srv/dosbox/c"
    " VELDRIX_DRIVE_D=/srv/dosbox/d /usr/local/bin/veldrix -a -u '@MAIN.VDX'"
    " >>/var/log/veldrix.log 2>&1 || echo \"veldrix: exit $?\"": Outcome(
        BOTH_SRV, lambda tmp: list_run(e.out(), "MAIN.VDX"),
        log="var/log/veldrix.log"),
}


def read(path):
    with open(path, "rb") as f:
        return f.read()


@e.lib.posix_only("the examples are POSIX shell sessions on host paths")
class DocExamples(E2ETestCase):
    dir_prefix = "vxdoc"

    def setUp(self):
        super().setUp()
        # veldrix as the examples call it: on the search path, installed,
        # and as scripts/demo.sh builds it.
        prefix = " ".join("'%s'" % word for word in e.lib.RUN_PREFIX)
        shim = "#!/bin/sh\nexec %s '%s' \"$@\"\n" % (prefix, e.lib.BINARY)
        for name in ("bin/veldrix", "usr/local/bin/veldrix",
                     "work/build-demo/veldrix"):
            self.write(name, shim)
            os.chmod(self.path(name), 0o755)
        # The cron script as `cmake --install` puts it, with a config file
        # that names the board.
        script = "usr/local/sbin/clean-filedirs.sh"
        self.write(script, read(os.path.join(REPO, "examples",
                                             "clean-filedirs.sh")))
        os.chmod(self.path(script), 0o755)
        self.write("usr/local/etc/veldrix/clean-filedirs.conf",
                   "BOARD=%s\nDRIVES=\"C=c D=d\"\n" % self.path("srv/dosbox"))
        os.symlink(os.path.join(REPO, "examples"), self.path("work/examples"))

    def fresh_board(self):
        for name in ("srv", "board", "var"):
            shutil.rmtree(self.path(name), ignore_errors=True)
        shutil.copytree(SAMPLE_BOARD, self.path("srv/dosbox"))
        os.makedirs(self.path("var/log"))

    def script(self, example):
        text = "\n".join(example.setup + [example.command])
        for host, here in HOST_PATHS:
            text = text.replace(host, here.format(tmp=self.dir))
        # Nothing outside the test's directory and the repository.
        for path in re.findall(r"(?:^|[\s='\"])(/[^\s'\"]*)", text):
            self.assertTrue(path.startswith((self.dir, REPO)),
                            "%s: host path %s is not moved into the test"
                            % (example.where, path))
        return text

    def run_example(self, example):
        env = e.child_env()
        for name in list(env):
            if name.startswith("VELDRIX_DRIVE_"):
                del env[name]
        env["PWD"] = self.path("work")
        env["PATH"] = CRON_PATH if example.cron else (
            self.path("bin") + ":" + CRON_PATH)
        keys = self.path("keys")
        self.write("keys", e.lib.PLENTY)
        with open(keys, "rb") as stdin:
            return subprocess.run(["sh", "-c", self.script(example)],
                                  cwd=self.path("work"), stdin=stdin,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=env,
                                  timeout=60)

    def check_boards(self, cleaned):
        for board in ("srv/dosbox", "board"):
            if not os.path.isdir(self.path(board)):
                continue
            for name in FILEDIRS:
                here = board + "/" + name
                original = read(os.path.join(SAMPLE_BOARD, name))
                backup = self.path(here + ".BAK")
                if here in cleaned:
                    self.assertEqual(self.read(here), read(
                        os.path.join(CLEANED_BOARD, name)), here)
                    self.assertEqual(read(backup), original, backup)
                else:
                    self.assertEqual(self.read(here), original, here)
                    self.assertFalse(os.path.exists(backup), backup)
                self.assertFalse(os.path.exists(self.path(here + ".TMP")))

    def check_night(self, log, console):
        """A night of the cron recipe: its dated first line, the console
        bytes with LF line ends, a line per FileDir cleaned, a dated last
        line."""
        stamp = rb"\d{4}-\d\d-\d\d \d\d:\d\d "
        self.assertNotIn(b"\r", log)
        first, rest = log.split(b"\n", 1)
        self.assertRegex(first, rb"^" + stamp + rb"clean-filedirs: the night "
                         rb"begins: ")
        console = console.replace(b"\r\n", b"\n")
        self.assertTrue(rest.startswith(console), rest)
        self.assertRegex(rest[len(console):],
                         rb"^" + stamp + rb"C:\\PCB\\DIR01 \(\S+\): cleaned, "
                         rb"31 records, 15 comments removed; backup DIR01.BAK\n"
                         + stamp + rb"D:\\FILES\\DIR02 \(\S+\): cleaned, 9 "
                         rb"records, 3 comments removed; backup DIR02.BAK\n"
                         + stamp + rb"clean-filedirs: the night ends: exit "
                         rb"status 0; 0 numbered backups removed\n$")

    def test_every_example_does_what_its_text_says(self):
        found = examples()
        self.assertTrue(found, "no examples found in the documents")
        for example in found:
            with self.subTest(example.where, command=example.command):
                self.assertTrue(example.command in OUTCOMES,
                                "%s: an example with no outcome in this"
                                " test; add what it does" % example.where)
                outcome = OUTCOMES[example.command]
                self.fresh_board()
                result = self.run_example(example)
                self.assertEqual(result.returncode, outcome.status,
                                 "stdout=%r stderr=%r" % (result.stdout[-600:],
                                                          result.stderr))
                self.assertEqual(result.stderr, b"")
                console = outcome.console(self.dir).bytes()
                if outcome.log is None:
                    self.assertOutput(result.stdout, console)
                elif outcome.night:
                    self.assertEqual(result.stdout, outcome.stdout)
                    self.check_night(self.read(outcome.log), console)
                else:
                    self.assertEqual(result.stdout, outcome.stdout)
                    self.assertOutput(self.read(outcome.log), console)
                self.check_boards(outcome.cleaned)

    def test_every_outcome_is_still_shown_by_the_documents(self):
        shown = {example.command for example in examples()}
        self.assertEqual(sorted(set(OUTCOMES) - shown), [],
                         "outcomes of examples that the documents no longer"
                         " show")


if __name__ == "__main__":
    e.main()
