#!/usr/bin/env python3
"""Writes a realistic FileDir of N entries for the whole-run benchmark.

Each entry is a primary line (an 8.3 name padded to 12 columns, the size
right-aligned, a MM-DD-YY date, the description from column 34) and 1 to 3
continuation lines ("|" in column 32, text from column 34). About a third
of the entries carry one comment of the kinds the options remove. Lines
end in CR LF. The same seed gives the same bytes on every machine.

With --count N it writes N FileDirs, PATH1 to PATHN, the first from the
seed and each next one from the seed plus one, as the FileDirs of a list.

Prints the number of lines written (all FileDirs' together).
"""

import argparse
import random
import sys

# A few words hold a "-" or "(", as real descriptions do; none holds a "|"
# or a comment phrase.
WORDS = (
    "Great games Arcade pack utility for DOS shareware BBS door with sound "
    "VGA graphics and the best new version of popular editor Fast file "
    "manager Adventure game in colour Sysop tools Modem terminal program "
    "Tetris clone Fixes bugs Full source included Registered copy Requires "
    "EGA or better Menu system Chess engine Virus scanner Updated "
    "Multi-node (386+) ANSI-art"
).split()
EXTENSIONS = ("ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF", "ZOO", "ARC")
UPLOADERS = ("Kim Ashdown", "Rolf Teague", "Mara Quill", "Dov Petrak", "Sysop")
NAME_CHARACTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"
CONTINUATION_LEAD = " " * 31 + "| "  # "|" in column 32, text from 34
# One continuation line is the most common; the mix gives about 170 bytes
# per entry.
CONTINUATION_COUNTS = (1,) * 12 + (2,) * 5 + (3,) * 3
COMMENT_KINDS = (
    "file_count", "files_colon", "newest", "oldest", "last_revised",
    "zip_date", "size", "uploader", "date_only", "bytes",
)
OWN_LINE = {"zip_date", "uploader", "date_only", "bytes"}


class Entries:
    def __init__(self, seed):
        self.random = random.Random(seed)

    def description(self, length):
        rng = self.random
        words = []
        size = -1
        while size < length:
            word = rng.choice(WORDS)
            words.append(word)
            size += len(word) + 1
        return " ".join(words)[:length].rstrip(" ")

    def date(self, separator):
        rng = self.random
        return "%02d%s%02d%s%02d" % (
            rng.randint(1, 12), separator, rng.randint(1, 28), separator,
            rng.randint(88, 93))

    def primary(self, text):
        rng = self.random
        name = "".join(rng.choice(NAME_CHARACTERS)
                       for _ in range(rng.randint(1, 8)))
        name += "." + rng.choice(EXTENSIONS)
        return "%-12s %8d  %s  %s" % (
            name, rng.randint(120, 2999999), self.date("-"), text)

    def comment(self, kind):
        rng = self.random
        if kind == "file_count":
            return "%d%s%s" % (
                rng.randint(1, 150),
                " File - " if rng.randrange(10) == 0 else " Files - ",
                self.description(rng.randint(8, 20)))
        if kind == "files_colon":
            return "Files: %d" % rng.randint(2, 150)
        if kind == "newest":
            label = "New: " if rng.randrange(4) == 0 else "Newest: "
            return label + self.date("/")
        if kind == "oldest":
            label = "Old: " if rng.randrange(2) == 0 else "Oldest: "
            return label + self.date("/")
        if kind == "last_revised":
            return "(Last Revised: %s)" % self.date("/")
        if kind == "zip_date":
            return "Latest File Date in ZIP: " + self.date("/")
        if kind == "size":
            return "Uncompressed Size: {:,} bytes".format(
                rng.randint(1000, 9999999))
        if kind == "uploader":
            return "Uploaded by: " + rng.choice(UPLOADERS)
        if kind == "date_only":
            return self.date("/")
        if rng.randrange(3) == 0:
            return "bytes, %d files" % rng.randint(2, 40)
        return "bytes"

    def entry(self):
        rng = self.random
        continuations = rng.choice(CONTINUATION_COUNTS)
        texts = [self.description(rng.randint(20, 45))
                 for _ in range(continuations + 1)]
        if rng.randrange(3) == 0:
            kind = rng.choice(COMMENT_KINDS)
            comment = self.comment(kind)
            if kind in OWN_LINE:
                # An uploader credit stands last.
                at = (len(texts) - 1 if kind == "uploader"
                      else rng.randint(1, continuations))
                texts[at] = comment
            elif kind == "last_revised" and rng.randrange(2) == 0:
                texts[1] = comment + " " + texts[1]
            else:
                texts[rng.randrange(continuations + 1)] += " " + comment
        lines = [self.primary(texts[0])]
        lines.extend(CONTINUATION_LEAD + text for text in texts[1:])
        return lines


def write_filedir(path, count, seed):
    """Writes `count` entries made from `seed` to `path`; returns its lines."""
    entries = Entries(seed)
    lines = 0
    with open(path, "wb") as out:
        chunk = []
        for number in range(count):
            entry = entries.entry()
            lines += len(entry)
            chunk.extend(entry)
            if len(chunk) >= 4096 or number == count - 1:
                out.write(("\r\n".join(chunk) + "\r\n").encode("ascii"))
                chunk = []
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path", help="the FileDir to write (with --count, "
                        "the start of each name)")
    parser.add_argument("--entries", type=int, default=1000000)
    parser.add_argument("--seed", type=int, default=1993)
    parser.add_argument("--count", type=int, default=None,
                        help="write this many FileDirs, PATH1 to PATHN")
    arguments = parser.parse_args()

    if arguments.count is None:
        lines = write_filedir(arguments.path, arguments.entries,
                              arguments.seed)
    else:
        lines = sum(
            write_filedir("%s%d" % (arguments.path, number + 1),
                          arguments.entries, arguments.seed + number)
            for number in range(arguments.count))
    print(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
