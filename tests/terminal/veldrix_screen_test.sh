#!/usr/bin/env bash
# Runs the real utility on a real terminal (a tmux pane of 80 x 25): the
# banner and usage screen as the operator sees them, the bottom row kept
# free, Escape aborting a pass, and a terminal that works afterwards.
#
# Usage: veldrix_screen_test.sh PATH_TO_veldrix
# Exit code 77 (skipped) when tmux is not installed.

set -u

veldrix=$(realpath "$1")
# shellcheck source-path=SCRIPTDIR source=tmux_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
tmux_setup scr scr
# Passes over a large FileDir can keep the screen waiting a while.
wait_seconds=15

tm new-session -d -s scr -x 80 -y 25 -c "$work" \
  "env -u COMSPEC PS1='$ ' bash --norc --noprofile -i"
wait_for_row '$' || exit 1

# Fill the screen so the cursor starts on the bottom row.
tm send-keys -t scr "clear; for i in \$(seq 1 30); do echo filler \$i; done; '$veldrix'" Enter
wait_for_row "         -B = do NOT create a backup file (Default = backup created)"
sleep 0.2
expected=(
  "VELDRIX v1.50 - The Quorvane for PCBoard BBS - 02/01/93"
  "Removes generated comments from the descriptions of PCBoard FileDirs"
  ""
  "Usage:   VELDRIX [options] [FileDir]|[@List]"
  "Example: VELDRIX -A -U D:\\PCB\\MAIN\\DIR01"
  "         VELDRIX -F -N -O @MAINCONF.VDX"
  ""
  "Options: -F = remove File related comments; '# Files' or 'Files: #"
  "         -N = remove Newest file comments; 'New:' or 'Newest:'"
  "         -O = remove Oldest file comments; 'Old:' or 'Oldest:'"
  "         -L = remove Date related comments; 'Last Revised' 'Latest File Date'"
  "         -S = remove Size related comments; 'Uncompressed Size:'"
  "         -U = remove Uploaded by comments; 'Uploaded by:"
  "         -A = remove ALL comments except for 'Uploaded by:' comment"
  "         -B = do NOT create a backup file (Default = backup created)"
)
# The usage screen ends on row 23, the last row of the text area but one
# (the shell's prompt follows on row 24), and row 25 stays empty.
for i in "${!expected[@]}"; do
  r=$((9 + i))
  if [[ "$(row $r)" != "${expected[$i]}" ]]; then
    fail "row $r is not '${expected[$i]}'"
    break
  fi
done
[[ "$(row 24)" == '$' ]] || fail "the prompt is not on row 24"
[[ -z "$(row 25)" ]] || fail "the bottom row is not empty"

# A pass over a large FileDir, aborted by Escape while it runs.
python3 - "$work/BIG" <<'PY'
import sys
line = b"GAME.ZIP          1234  01-12-93 Fun game Newest: 01/12/93 x\r\n"
with open(sys.argv[1], "wb") as f:
    f.write(line * 2_000_000)
PY
cp "$work/BIG" "$work/BIG.ORIG"
tm send-keys -t scr "clear; '$veldrix' -n -b BIG" Enter
if wait_for_row "Press <ESC> during processing to ABORT..."; then
  tm send-keys -t scr Escape
  wait_for_row "<ESC> key detected - Program Aborted!"
  wait_for_row '$'
  cmp -s "$work/BIG" "$work/BIG.ORIG" || fail "the aborted FileDir changed"
  [[ -e "$work/BIG.TMP" ]] || fail "no temporary file after the abort"
fi

# Ctrl-C where the keys come from a pipe: the keyboard is not raw, so the
# run gets SIGINT, and it gives the whole screen back before it ends by it.
# The shell's output then scrolls down to the bottom row again.
tm send-keys -t scr "clear; yes | '$veldrix' -n -b BIG" Enter
if wait_for_row "Press <ESC> during processing to ABORT..."; then
  tm send-keys -t scr C-c
  wait_for_row '$'
  tm send-keys -t scr "clear; seq 1 30" Enter
  wait_for_row "30"
  sleep 0.2
  [[ "$(row 24)" == "30" ]] || fail "the output after Ctrl-C does not reach row 24"
  [[ "$(row 25)" == '$' ]] || fail "the scroll region was left after Ctrl-C"
fi

# The terminal works as before: echo is on, lines are cooked.
tm send-keys -t scr "clear; echo terminal-ok" Enter
wait_for_row "terminal-ok"

tmux_finish screen
