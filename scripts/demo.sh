#!/usr/bin/env bash
# Builds the utility and cleans a copy of the sample FileDir with -A -U,
# then shows what changed and which rule made each change that may
# surprise.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELDRIX_TESTS=OFF >/dev/null
cmake --build build-demo --target veldrix >/dev/null
work=$(mktemp -d /tmp/veldrix-demo.XXXXXX)
cp examples/DIR01 "$work/DIR01"
# Each line of the FileDir polls the keyboard once; with standard input
# not a terminal, each poll takes a byte of it: `yes` gives plenty of keys
# that do nothing (only Escape, the byte 27, would abort).
# `yes` ends by SIGPIPE when veldrix is done: only veldrix's status counts.
(set +o pipefail && cd "$work" && yes | "$OLDPWD/build-demo/veldrix" -a -u DIR01 >output) ||
  status=$?
status=${status:-0}
tr -d '\r' <"$work/output"
echo "--- what changed (backup in $work/DIR01.BAK):"
diff -u --strip-trailing-cr "$work/DIR01.BAK" "$work/DIR01" || true
cat <<'TEXT'
--- why some of it looks the way it does (veldrix(1), WHAT EACH OPTION REMOVES):
* "Solitaire collection 06/28/92)": a cut takes the phrase, the character
  after it and the next word up to its space. "(Last" is a phrase of -L;
  "revised" was that word, and the date after it stays.
* "Save anywhere, 40 rooms." is gone: the comment before it ("DIZ
  Uncompressed Size: 1,024,000") ended its line, and the continuation line
  after a comment that ends its line is dropped, whatever it holds.
  "| 00/00/00" after "File Date in ZIP: 06/01/92" went the same way.
* "Falling blocks," and "Arcade pack": a file count ("1 File -",
  "12 Files -") takes the rest of its line with it.
* "| , 2 files inside": a continuation line that begins with "bytes"
  loses the word, and the character after it stays in column 34.
* "| Old: 01/01/90 Size: 150k" and the date under it are gone: the cuts
  left the line without a description, and such a continuation line is
  dropped; a line holding only a date goes too.
* "Trivia quiz, 2000 questions. " keeps the space that stood before
  "Uploaded by:".
TEXT
rm -f "$work/output"
exit "$status"
