#!/bin/sh
# Cleans every FileDir of a board's list file, unattended: from cron, from a
# board's nightly event, or by hand. Set BOARD to the folder that holds the
# emulator's drive folders (c/ and d/ here); the list file names the
# FileDirs as the board itself does, with DOS drive letters.
#
#   crontab line (cron's PATH is /usr/bin:/bin, so VELDRIX names it in full):
#   15 4 * * *  BOARD=/srv/dosbox VELDRIX=/usr/local/bin/veldrix /usr/local/sbin/clean-filedirs.sh
#
# Exit status: veldrix's own (0 all cleaned; 1 some FileDir not cleaned; 2 a
# bad command line; 3 stopped; 4 the fatal error stop), so cron mails the
# log's last lines whenever something needs a look.
set -u
BOARD=${BOARD:?set BOARD to the folder holding the drive folders}
VELDRIX=${VELDRIX:-veldrix}
LOG=${LOG:-$BOARD/veldrix.log}

export VELDRIX_DRIVE_C="$BOARD/c"
export VELDRIX_DRIVE_D="$BOARD/d"
cd "$VELDRIX_DRIVE_C/PCB" || exit 1

# Every line of a FileDir polls the keyboard once; with no one at the
# keyboard, `yes` gives it keys that do nothing (only Escape would abort).
yes | "$VELDRIX" -a -u '@C:\PCB\MAIN.VDX' >>"$LOG" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  echo "veldrix ended with exit status $status; the end of $LOG:" >&2
  tail -n 20 "$LOG" | tr -d '\r' >&2
fi
exit "$status"
