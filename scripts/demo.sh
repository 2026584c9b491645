#!/usr/bin/env bash
# Builds the utility and cleans a copy of the sample FileDir with -A -U,
# then a few lines of its own with -A alone, and shows what changed and
# which rule made each change: every rule of "What each option removes
# beyond its phrase" in the README.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELDRIX_TESTS=OFF >/dev/null
cmake --build build-demo --target veldrix >/dev/null
veldrix=$PWD/build-demo/veldrix
work=$(mktemp -d /tmp/veldrix-demo.XXXXXX)

# Cleans $work/$1 with the options after it and prints what veldrix said
# and what changed; the status of the run goes into `status`.
clean() {
  local name=$1
  shift
  # Each line of the FileDir polls the keyboard once; with standard input
  # not a terminal, each poll takes a byte of it: `yes` gives plenty of
  # keys that do nothing (only Escape, the byte 27, would abort). `yes`
  # ends by SIGPIPE when veldrix is done: only veldrix's status counts.
  local run=0
  (set +o pipefail && cd "$work" && yes | "$veldrix" "$@" "$name" >output) ||
    run=$?
  tr -d '\r' <"$work/output"
  echo "--- what changed (backup in $work/$name.BAK):"
  diff -u --strip-trailing-cr "$work/$name.BAK" "$work/$name" || true
  rm -f "$work/output"
  if [ "$run" -ne 0 ]; then status=$run; fi
}

status=0
echo "=== examples/DIR01, cleaned with -A -U"
cp examples/DIR01 "$work/DIR01"
clean DIR01 -a -u
cat <<'TEXT'
--- why some of it looks the way it does (veldrix(1), WHAT EACH OPTION REMOVES):
* "Arcade pack" and "Falling blocks,": a file count ("12 Files -",
  "1 File -") takes the rest of its line with it, and the count before it
  up to a space.
* "Word puzzle for kids fun levels": "Files: 3" is cut as the other
  comments are.
* "Solitaire collection 06/28/92)": a cut takes the phrase, the character
  after it and the next word up to its space. "(Last" is a phrase of -L;
  "revised" was that word, and the date after it stays.
* "Save anywhere, 40 rooms." is gone: the comment before it ("DIZ
  Uncompressed Size: 1,024,000") ended its line, and the continuation line
  after a comment that ends its line is dropped, whatever it holds.
  "| 00/00/00" after "File Date in ZIP: 06/01/92" went the same way.
* "| Oldest: 03/04/91", "| Old: 01/01/90 Size: 150k" and "| Uploaded by:
  The Sysop" are gone: the cuts left them without a description, and such
  a continuation line is dropped. "Oldest: 03/04/91" and "Size: 150k"
  ended their lines, so the date lines after them went too.
* "| Uncompressed Size: 201,344 bytes" and the "| bytes" under it: with -S
  the cut left "bytes" alone on the first, and a continuation line holding
  only "bytes" is dropped.
* "| , 2 files inside": with -S a continuation line that begins with
  "bytes" loses the word, and the character after it stays in column 34.
* "Trivia quiz, 2000 questions. " keeps the space that stood before
  "Uploaded by:"; "| Sound Blaster and PC speaker." lost it, as every
  continuation line loses its trailing spaces.
* "Total comments removed: 15": the cuts of -F, -N, -O, -L and -S; the
  three uploader credits of -U and the dropped lines are not counted.
TEXT

echo
echo "=== a few lines of the demo's own, cleaned with -A alone"
line() { printf '%-12s%10s  %s %s\r\n' "$@"; }
more() { printf '%31s| %s\r\n' '' "$1"; }
{
  line UTILS.ZIP 10240 02-02-93 "Utility Files - x"
  more "Disk tools for DOS 5."
  line PAINT.ZIP 88064 01-21-93 "Paint program Newest: 01/12/93"
  more "Uploaded by: Kim Ashdown"
  line ICONS.ZIP 20480 12-11-92 "Icon editor. Uploaded by: Pat Lindqvist"
  more "256 colours."
  more "01/12/93"
} >"$work/DIR02"
clean DIR02 -a
cat <<'TEXT'
--- why:
* "Uti": a file count takes the four characters before its phrase,
  digits or not, where no space stands among them ("Utility Files - x").
* "| Uploaded by: Kim Ashdown" is gone without -U: "Newest: 01/12/93"
  ended its line, and the continuation line after it goes, whatever it
  holds.
* "| 01/12/93": with -N, -O or -L a continuation line holding only a date
  is dropped.
* "Uploaded by: Pat Lindqvist" stays: -A is all but -U.
* "Total comments removed: 2": the file count and "Newest:"; the two
  dropped lines are not counted.
TEXT
exit "$status"
