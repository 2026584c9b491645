#!/bin/sh
# Cleans every FileDir of a board's list file, unattended: from cron, from a
# board's nightly event, or by hand. Each night's .BAK is kept as
# NAME.BAK.~N~ before the next night replaces it (veldrix --backup=numbered),
# and numbered backups older than KEEP_DAYS days are removed.
#
# Settings come from the environment or from one small config file (shell
# assignments; the environment wins): CONFIG names it, else
# SYSCONFDIR/veldrix/clean-filedirs.conf is read where it exists. An
# install sets SYSCONFDIR as GNU's install folders name it: /etc for the
# prefix /usr, /etc/opt/NAME for /opt/NAME, PREFIX/etc for any other
# PREFIX; run from where it lies in the source tree, it is the folder
# above this script's, then etc. A commented sample is installed as
# PREFIX/share/veldrix/clean-filedirs.conf.
#
#   BOARD      the folder that holds the emulator's drive folders (required)
#   DRIVES     DOS drive letters and their folders, relative to BOARD or
#              absolute: "C=c" (the default) maps C: to BOARD/c; a board
#              with a D: folder too has "C=c D=d". C: is needed: veldrix
#              runs in its folder, so the list's relative entries are
#              found as the board finds them.
#   LIST       the list file's DOS name (default C:\PCB\MAIN.VDX)
#   OPTIONS    veldrix's options (default -a -u)
#   PHRASES    a file of your own phrase rules (veldrix --phrases=FILE),
#              absolute or relative to BOARD; default none. A sample is
#              installed as PREFIX/share/veldrix/peers.phrases
#   KEEP_DAYS  days that numbered backups are kept (default 30; empty: all)
#   LOG        the log that each night is added to (default BOARD/veldrix.log;
#              a relative name is taken from BOARD)
#   LOG_KB     the log's size in KiB past which it is moved to LOG.old, the
#              older one replaced, before a night begins (default 4096)
#   VELDRIX    the program (default: veldrix beside this script, then in
#              PREFIX/bin, then on PATH)
#
#   crontab line:  15 4 * * *  /usr/local/sbin/clean-filedirs.sh
#
# The log gets, each night: a dated first line, what veldrix printed (its
# line ends made LF), one dated line per FileDir from veldrix --log (what
# was removed and which backup kept, or why it failed), one line per
# numbered backup removed, and a dated last line with the exit status.
#
# The prune: of the numbered backups NAME.BAK.~N~ (N digits, NAME in any
# letter case) beside each FileDir of the list (veldrix --filedirs names
# them), those older than KEEP_DAYS days go, but never a FileDir of the
# list, never one made this night (the script notes which were there
# before veldrix ran), and never a FileDir's lowest-numbered one, the
# oldest state it keeps. Nothing else is touched.
#
# Exit status: veldrix's own (0 all cleaned; 1 some FileDir not cleaned; 2 a
# bad command line; 3 stopped; 4 the fatal error stop), or 1 when a numbered
# backup could not be removed; whenever it is not 0, every error and note
# of the night goes to standard error, which cron mails. 5 when the
# settings are wrong: then nothing is run and nothing is logged.
set -u
# Names are bytes, and letter case is ASCII's, as veldrix reads them.
LC_ALL=C
export LC_ALL

here=$(cd "$(dirname "$0")" && pwd) || exit 5
prefix=$(dirname "$here")
# An install writes its system configuration folder here.
sysconfdir='@VELDRIX_SYSCONFDIR@'
case $sysconfdir in
  /*) ;;
  *) sysconfdir=$prefix/etc ;;
esac

settings="BOARD DRIVES LIST OPTIONS PHRASES KEEP_DAYS LOG LOG_KB VELDRIX"
config=${CONFIG:-$sysconfdir/veldrix/clean-filedirs.conf}
if [ -n "${CONFIG:-}" ] || [ -f "$config" ]; then
  if [ ! -r "$config" ]; then
    echo "clean-filedirs: cannot read the config file $config" >&2
    exit 5
  fi
  # The environment wins over the file: what it sets is put back after.
  for name in $settings; do
    eval "given_$name=\${$name+yes} value_$name=\${$name-}"
  done
  # shellcheck source=/dev/null
  . "$config"
  for name in $settings; do
    if eval "[ \"\$given_$name\" = yes ]"; then
      eval "$name=\$value_$name"
    fi
  done
fi

# Each wrong setting stops the night before anything runs.
wrong() {
  echo "clean-filedirs: $*; nothing was run" >&2
  exit 5
}

BOARD=${BOARD:-}
if [ -z "$BOARD" ] || [ ! -d "$BOARD" ]; then
  wrong "set BOARD to the folder that holds the drive folders" \
    "(in the environment or in $config)"
fi
# The night runs in the folder of drive C:; every name is made absolute.
BOARD=$(cd "$BOARD" && pwd) || wrong "cannot change to the folder BOARD=$BOARD"
DRIVES=${DRIVES:-C=c}
LIST=${LIST:-'C:\PCB\MAIN.VDX'}
OPTIONS=${OPTIONS:--a -u}
PHRASES=${PHRASES:-}
KEEP_DAYS=${KEEP_DAYS-30}
LOG=${LOG:-$BOARD/veldrix.log}
LOG_KB=${LOG_KB:-4096}
case $KEEP_DAYS in
  *[!0-9]*) wrong "KEEP_DAYS is '$KEEP_DAYS', not a number of days" ;;
esac
case $LOG_KB in
  *[!0-9]*) wrong "LOG_KB is '$LOG_KB', not a number of KiB" ;;
esac
case $LOG in
  /*) ;;
  *) LOG=$BOARD/$LOG ;;
esac
case $PHRASES in
  '' | /*) ;;
  *) PHRASES=$BOARD/$PHRASES ;;
esac
if [ -n "$PHRASES" ] && { [ ! -f "$PHRASES" ] || [ ! -r "$PHRASES" ]; }; then
  wrong "cannot read the phrases file PHRASES=$PHRASES"
fi
log_folder=$(dirname "$LOG")
if [ ! -d "$log_folder" ]; then
  wrong "the folder $log_folder of the log LOG=$LOG does not exist"
fi
if { [ -e "$LOG" ] && [ ! -w "$LOG" ]; } ||
  { [ ! -e "$LOG" ] && [ ! -w "$log_folder" ]; }; then
  wrong "the log LOG=$LOG cannot be written"
fi

# Cron's PATH (/usr/bin:/bin) rarely holds a program installed under
# /usr/local: look beside this script and in its prefix first.
if [ -z "${VELDRIX:-}" ]; then
  for candidate in "$here/veldrix" "$prefix/bin/veldrix"; do
    if [ -x "$candidate" ] && [ ! -d "$candidate" ]; then
      VELDRIX=$candidate
      break
    fi
  done
fi
VELDRIX=${VELDRIX:-veldrix}
case $VELDRIX in
  /*) ;;
  */*) VELDRIX=$(pwd)/$VELDRIX ;;
esac
if ! command -v "$VELDRIX" >/dev/null 2>&1; then
  wrong "cannot find the program VELDRIX=$VELDRIX"
fi

drive_c=
for mapping in $DRIVES; do
  letter=${mapping%%=*}
  folder=${mapping#*=}
  case $mapping in
    [A-Za-z]=?*) ;;
    *) wrong "'$mapping' in DRIVES is not LETTER=FOLDER" ;;
  esac
  case $folder in
    /*) ;;
    *) folder=$BOARD/$folder ;;
  esac
  if [ ! -d "$folder" ]; then
    wrong "DRIVES maps $letter: to $folder, which is no folder"
  fi
  # Drive letters are ASCII, whatever the locale.
  # shellcheck disable=SC2018,SC2019
  letter=$(printf '%s' "$letter" | tr 'a-z' 'A-Z')
  export "VELDRIX_DRIVE_$letter=$folder"
  if [ "$letter" = C ]; then
    drive_c=$folder
  fi
done
if [ -z "$drive_c" ]; then
  wrong "DRIVES ('$DRIVES') maps no C: drive, the folder veldrix runs in"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/clean-filedirs.XXXXXX") ||
  wrong "cannot make a folder for the night's notes in ${TMPDIR:-/tmp}"
: >"$work/mail"

now() {
  date '+%Y-%m-%d %H:%M'
}
# A dated line of the script's own, into the log.
log() {
  printf '%s clean-filedirs: %s\n' "$(now)" "$*" >>"$LOG"
}
# A line of the script's own that cron mails too.
tell() {
  log "$@"
  printf 'clean-filedirs: %s\n' "$*" >>"$work/mail"
}
# What veldrix wrote, into the log: its output, line ends made LF, then
# its line for each FileDir.
veldrix_ran=no
log_the_run() {
  veldrix_ran=no
  tr -d '\r' <"$work/run" >>"$LOG"
  if [ -f "$work/results" ]; then
    cat "$work/results" >>"$LOG"
  fi
}
# A night stopped by a signal says so, with what veldrix had done.
# shellcheck disable=SC2317
stopped() {
  if [ "$veldrix_ran" = yes ]; then
    log_the_run
  fi
  log "the night ends: stopped by SIG$1"
  exit "$2"
}
trap 'rm -rf "$work"' EXIT
trap 'stopped HUP 129' HUP
trap 'stopped INT 130' INT
trap 'stopped TERM 143' TERM

# A log that has grown past LOG_KB starts afresh; the last one is kept.
if [ -f "$LOG" ] && [ "$(wc -c <"$LOG")" -gt $((LOG_KB * 1024)) ]; then
  mv -f "$LOG" "$LOG.old"
fi

night=$(now)
log "the night begins: veldrix --backup=numbered" \
  "${PHRASES:+--phrases=$PHRASES }$OPTIONS @$LIST, run in $drive_c"
cd "$drive_c" || wrong "cannot change to the folder of drive C:, $drive_c"

tab=$(printf '\t')
# The numbered backups beside the FileDir at host path $1, "N<TAB>path" a
# line: NAME.BAK.~N~, NAME the FileDir's name without its extension (of up
# to three characters) in any letter case, N digits.
numbered_backups() {
  folder=${1%/*}
  name=${1##*/}
  case $name in
    .|..) return 0 ;;
    *.???) base=${name%.???} ;;
    *.??) base=${name%.??} ;;
    *.?) base=${name%.?} ;;
    *.) base=${name%.} ;;
    *) base=$name ;;
  esac
  pattern="$(printf '%s' "$base" | sed 's/[][\\*?]/\\&/g').BAK.~*~"
  find "${folder:-/}" -mindepth 1 -maxdepth 1 -type f -iname "$pattern" \
    2>/dev/null |
    while IFS= read -r path; do
      rest=${path#"$folder/"}
      case $rest in
        "$path" | */*) continue ;;
      esac
      number=${rest##*.~}
      number=${number%\~}
      case $number in
        '' | *[!0-9]*) continue ;;
      esac
      # NAME.BAK.~N~ and nothing more.
      if [ "${#rest}" -eq $((${#base} + 7 + ${#number})) ]; then
        printf '%s\t%s\n' "$number" "$path"
      fi
    done
}

# Which FileDirs the night cleans, as veldrix itself resolves the list, and
# which numbered backups stand beside them before it runs.
"$VELDRIX" --filedirs "@$LIST" >"$work/filedirs" 2>"$work/filedirs.notes"
named=$?
if [ "$named" -ne 0 ]; then
  tell "veldrix --filedirs could not name every FileDir of the list" \
    "(exit status $named); the backups of those it did not name are not" \
    "pruned tonight:"
  cat "$work/filedirs.notes" >>"$LOG"
  cat "$work/filedirs.notes" >>"$work/mail"
fi
while IFS= read -r filedir; do
  numbered_backups "$filedir"
done <"$work/filedirs" | cut -f2- >"$work/before"

# Every line of a FileDir polls the keyboard once; with no one at the
# keyboard, `yes` gives it keys that do nothing (only Escape would abort).
# OPTIONS is split into its words on purpose.
veldrix_ran=yes
# shellcheck disable=SC2086
yes | "$VELDRIX" --backup=numbered --log="$work/results" \
  ${PHRASES:+"--phrases=$PHRASES"} $OPTIONS "@$LIST" >"$work/run" 2>&1
status=$?
log_the_run
# What cron mails: every error and note, and the FileDirs not cleaned.
{
  tr -d '\r\007' <"$work/run" |
    grep -e '^veldrix: ' -e 'ERROR' -e '<ESC> key detected' \
      -e ' in module VELDRIX '
  if [ -f "$work/results" ]; then
    grep -e ': failed' -e ': stopped' "$work/results"
  fi
} >>"$work/mail"

# Is $1 one of the night's FileDirs, by its name or as the same file
# (-ef, which every sh has and POSIX names since 2024)?
is_filedir() {
  while IFS= read -r filedir; do
    # shellcheck disable=SC3013
    if [ "$1" = "$filedir" ] || [ "$1" -ef "$filedir" ]; then
      return 0
    fi
  done <"$work/filedirs"
  return 1
}

removed=0
if [ -n "$KEEP_DAYS" ]; then
  while IFS= read -r filedir; do
    numbered_backups "$filedir" >"$work/now"
    # The lowest number: fewest digits after leading zeros, then the least.
    lowest=$(while IFS="$tab" read -r number path; do
      digits=${number#"${number%%[!0]*}"}
      printf '%s\t%s\t%s\n' "${#digits}" "${digits:-0}" "$path"
    done <"$work/now" | sort -t "$tab" -k1,1n -k2,2 | head -n 1 | cut -f3-)
    while IFS="$tab" read -r number path; do
      if [ "$path" = "$lowest" ] || ! grep -Fxq -e "$path" "$work/before" ||
        is_filedir "$path"; then
        continue
      fi
      # -mtime counts whole days since the backup was saved: the night
      # its FileDir was cleaned before the one that kept it.
      if [ -z "$(find "$path" -prune -type f -mtime +"$KEEP_DAYS")" ]; then
        continue
      fi
      if rm -f -- "$path" && [ ! -e "$path" ]; then
        log "removed $path, older than $KEEP_DAYS days"
        removed=$((removed + 1))
      else
        tell "could not remove $path"
        if [ "$status" -eq 0 ]; then
          status=1
        fi
      fi
    done <"$work/now"
  done <"$work/filedirs"
fi

if [ "$removed" -eq 1 ]; then
  pruned="1 numbered backup removed"
else
  pruned="$removed numbered backups removed"
fi
log "the night ends: exit status $status; $pruned"
if [ "$status" -ne 0 ]; then
  {
    echo "clean-filedirs: the night of $night ended with exit status" \
      "$status; its errors and notes follow (the whole night is in $LOG):"
    cat "$work/mail"
  } >&2
fi
exit "$status"
