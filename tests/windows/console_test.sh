#!/usr/bin/env bash
# The Windows build on a real console: wine's console on a tmux pane of
# 80 x 25. The key probe's keys, the bottom row kept free, the console put
# back at the end and when a control event ends the run, also one held
# until the probe lets it through; the utility's usage screen and Escape
# aborting a pass.
#
# Usage: console_test.sh WINE64 veldrix_key_probe.exe veldrix.exe
# The caller sets WINEPREFIX and WINEDEBUG. Exit code 77 (skipped) when
# tmux is not installed.

set -u

wine=$1
probe=$(realpath "$2")
veldrix=$(realpath "$3")
# shellcheck source-path=SCRIPTDIR source=../terminal/tmux_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../terminal/tmux_lib.sh"
tmux_setup win win
wait_seconds=15

screen_cleared() { [[ "$(screen | grep -c .)" == 1 ]]; }
bottom_row_empty() { [[ -z "$(row 25)" ]]; }
bottom_row_used() { [[ -n "$(row 25)" ]]; }
full_row_then_ready() {
  screen | grep -A1 -xF -- "$(printf '=%.0s' {1..80})" | tail -n 1 |
    grep -qxF ready
}
modes_unchanged() { cmp -s "$work/before" "$work/after"; }
status_is() { [[ "$(cat "$work/status")" == "$1" ]]; }

tm new-session -d -s win -x 80 -y 25 -c "$work" \
  "env -u COMSPEC WINEPREFIX=$WINEPREFIX WINEDEBUG=$WINEDEBUG PS1='$ ' bash --norc --noprofile -i"
wait_for_row '$' || exit 1

# Runs a command line from the pane's shell on a cleared screen, noting the
# terminal modes before and after it and its exit status.
start() {
  rm -f "$work/before" "$work/after" "$work/status"
  tm send-keys -t win -l clear
  tm send-keys -t win Enter
  wait_until "the screen was not cleared" screen_cleared
  tm send-keys -t win -l "stty -g >$work/before; $1; echo \$? >$work/status; \
stty -g >$work/after; echo run-ended"
  tm send-keys -t win Enter
}

start "'$wine' '$probe'"
if wait_for_row ready; then
  check "bottom row free after the text area scrolled" bottom_row_empty
  check "a full row is not followed by an empty row" full_row_then_ready
  tm send-keys -t win Escape
  wait_for_row "key 27"
  tm send-keys -t win Up
  wait_for_row "key 0"
  tm send-keys -t win a
  wait_for_row "key 97"
  tm send-keys -t win Enter
  wait_for_row "key 13"
  check "keys without a character left no codes of their own" \
    eval '! screen | grep -qxE "key (79|91|65|90)"'
  check "bottom row still free" bottom_row_empty
  tm send-keys -t win q
  wait_for_row "key 113"
fi
wait_for_row run-ended
check "terminal modes as before the run" modes_unchanged
check "the probe's own end" status_is 0

# wine's console still turns Ctrl-C into a control event (the system's
# console makes it the key 3 while the keyboard is raw): the handler puts
# the console back, and the run ends with STATUS_CONTROL_C_EXIT, whose low
# byte is what the shell sees.
start "'$wine' '$probe'"
if wait_for_row ready; then
  tm send-keys -t win C-c
fi
wait_for_row run-ended
check "terminal modes as before the run ended by Ctrl-C" modes_unchanged
check "ended by the control event" status_is 58
tm send-keys -t win -l "seq 1 30; echo ok"
tm send-keys -t win Enter
wait_for_row ok
check "scroll region reset: the bottom row is used again" bottom_row_used

# A control event that comes while the terminating signals are held waits
# for their release: the probe still says that it lets them go, and only
# then does the event end it, as above.
start "'$wine' '$probe' hold"
if wait_for_row holding; then
  tm send-keys -t win C-c
fi
wait_for_row run-ended
# (wine's console echoes the Ctrl-C in front of the next row.)
check "the held control event waited for the release" \
  eval 'screen | grep -qxE "(\^C)?releasing"'
check "terminal modes as before the run ended by the held event" modes_unchanged
check "ended by the held control event" status_is 58

# The utility's usage screen, from a full screen: it ends on row 23, the
# prompt follows on row 24 and row 25 stays empty.
tm send-keys -t win "clear; for i in \$(seq 1 30); do echo filler \$i; done; '$wine' '$veldrix'" Enter
if wait_for_row "         -B = do NOT create a backup file (Default = backup created)"; then
  wait_for_row '$'
  [[ "$(row 9)" == "VELDRIX v1.50 - The Quorvane for PCBoard BBS - 02/01/93" ]] ||
    fail "the banner is not on row 9"
  [[ "$(row 23)" == "         -B = do NOT create a backup file (Default = backup created)" ]] ||
    fail "the usage screen does not end on row 23"
  [[ "$(row 24)" == '$' ]] || fail "the prompt is not on row 24"
  [[ -z "$(row 25)" ]] || fail "the bottom row is not empty"
fi

# Escape aborts a pass over a large FileDir while it runs.
python3 - "$work/BIG" <<'PY'
import sys
line = b"GAME.ZIP          1234  01-12-93 Fun game Newest: 01/12/93 x\r\n"
with open(sys.argv[1], "wb") as f:
    f.write(line * 1_000_000)
PY
cp "$work/BIG" "$work/BIG.ORIG"
start "'$wine' '$veldrix' -n -b BIG"
if wait_for_row "Press <ESC> during processing to ABORT..."; then
  tm send-keys -t win Escape
  wait_for_row "<ESC> key detected - Program Aborted!"
  wait_for_row run-ended
  cmp -s "$work/BIG" "$work/BIG.ORIG" || fail "the aborted FileDir changed"
  [[ -e "$work/BIG.TMP" ]] || fail "no temporary file after the abort"
  check "stopped by Escape" status_is 3
  check "terminal modes as before the aborted run" modes_unchanged
fi

tmux_finish "Windows console"
