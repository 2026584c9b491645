#!/usr/bin/env bash
# Runs the key probe on a real terminal (a tmux pane of 80 x 25) and checks
# what the operator would see: keys taken as codes, the bottom row kept
# free while it runs, and a terminal left as it was found.
#
# Usage: key_probe_test.sh PATH_TO_veldrix_key_probe
# Exit code 77 (skipped) when tmux is not installed.

set -u

probe=$1
# shellcheck source-path=SCRIPTDIR source=tmux_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
tmux_setup keys keys

# A screen that holds nothing but the prompt.
screen_cleared() { [[ "$(screen | grep -c .)" == 1 ]]; }
wait_for_clear_screen() {
  wait_until "the screen was not cleared" screen_cleared
}


bottom_row_empty() { [[ -z "$(row 25)" ]]; }
bottom_row_used() { [[ -n "$(row 25)" ]]; }
full_row_then_ready() {
  screen | grep -A1 -xF -- "$(printf '=%.0s' {1..80})" | tail -n 1 |
    grep -qxF ready
}
no_stray_key_codes() {
  ! screen | grep -qxE 'key (79|91|65)'
}
modes_unchanged() { cmp -s "$work/before" "$work/after"; }

tm new-session -d -s keys -x 80 -y 25 \
  "env -i PATH=/usr/bin:/bin TERM=screen HOME=$work PS1='$ ' sh"
check "pane is 80 x 25" \
  test "$(tm display-message -p -t keys '#{pane_width}x#{pane_height}')" = 80x25
wait_for_row '$'

# Starts the probe from the pane's shell, noting the terminal modes before
# and after it and its process id.
# The screen is cleared first, so that nothing from an earlier run is
# taken for this one's output.
start_probe() {
  rm -f "$work/before" "$work/after" "$work/pid"
  tm send-keys -t keys -l clear
  tm send-keys -t keys Enter
  wait_for_clear_screen
  tm send-keys -t keys -l "stty -g >$work/before; \
sh -c 'echo \$\$ >$work/pid; exec $probe'; \
stty -g >$work/after; echo probe-ended"
  tm send-keys -t keys Enter
}

start_probe
if wait_for_row ready; then
  check "bottom row free after the text area scrolled" bottom_row_empty
  check "a full row is not followed by an empty row" full_row_then_ready

  tm send-keys -t keys Escape
  wait_for_row "key 27"
  tm send-keys -t keys Up
  wait_for_row "key 0"
  tm send-keys -t keys C-c
  wait_for_row "key 3"
  check "the arrow key left no codes of its own" no_stray_key_codes
  check "bottom row still free" bottom_row_empty
  tm send-keys -t keys q
  wait_for_row "key 113"
fi
wait_for_row probe-ended
check "terminal modes as before the run" modes_unchanged

# Ended by SIGTERM, the probe still puts the terminal back.
start_probe
if wait_for_row ready; then
  kill -TERM "$(cat "$work/pid")"
fi
wait_for_row probe-ended
check "terminal modes as before the run ended by SIGTERM" modes_unchanged

# The shell works as before, and its output uses the whole screen again.
tm send-keys -t keys -l "seq 1 30; echo ok"
tm send-keys -t keys Enter
wait_for_row ok
check "scroll region reset: the bottom row is used again" bottom_row_used

tmux_finish terminal
