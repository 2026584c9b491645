# shellcheck shell=bash
# Shared by the terminal tests (sourced, not run): a private tmux server
# whose one pane is read row by row, waits for what the pane shows, and the
# count of failed checks.
#
# A script calls tmux_setup first and tmux_finish last; in between, tm runs
# tmux on the private server, screen and row read the pane, fail counts a
# failed check, and wait_until and wait_for_row wait up to $wait_seconds
# (10 unless the script sets it) for what the pane should show.

# Skips the script (exit 77) where tmux is not installed; otherwise makes
# the work directory $work and a private server, both removed at exit.
# Usage: tmux_setup TAG SESSION, where TAG names the work directory and the
# server, and SESSION is the session that screen reads.
tmux_setup() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is not installed: skipped"
    exit 77
  fi
  work=$(mktemp -d "/tmp/v$1.XXXXXX")
  socket="veldrix-$1-$$"
  session=$2
  failures=0
  trap tmux_cleanup EXIT
  # No status line, so the pane is the whole window.
  printf 'set -g status off\nset -g escape-time 0\n' >"$work/tmux.conf"
}

tm() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }

tmux_cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}

screen() { tm capture-pane -p -t "$session"; }
# The screen's row N (1-based), trailing blanks dropped by capture-pane.
row() { screen | sed -n "$1p"; }

# Counts a failed check, showing why and the screen as it was.
fail() {
  echo "FAIL: $1; the screen was:"
  screen | sed 's/^/  |/'
  failures=$((failures + 1))
}

# Waits up to $wait_seconds for the command after $1 to succeed; when it
# does not, counts a failure that $1 describes.
wait_until() {
  local why=$1
  shift
  local deadline=$((SECONDS + ${wait_seconds:-10}))
  while ((SECONDS < deadline)); do
    if "$@"; then
      return 0
    fi
    sleep 0.02
  done
  fail "$why"
  return 1
}

# Runs the command after $1 and says "ok: $1", or counts a failure.
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    fail "$what"
  fi
}

has_row() { screen | grep -qxF -- "$1"; }
# Waits for a screen row that is exactly $1.
wait_for_row() { wait_until "no row '$1' appeared" has_row "$1"; }

# Ends the script: exit code 1 when any check failed.
# Usage: tmux_finish WHAT, as in "all WHAT checks passed".
tmux_finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all $1 checks passed"
  exit 0
}
