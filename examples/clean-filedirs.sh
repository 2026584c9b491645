#!/bin/sh
# Cleans every FileDir of a board's list file, unattended: from cron, from a
# board's nightly event, or by hand. Each night's .BAK is kept as
# NAME.BAK.~N~ before the next night replaces it (veldrix --backup=numbered),
# and numbered backups older than KEEP_DAYS days are removed.
#
# Settings come from the environment or from one small config file (shell
# assignments; the environment wins): CONFIG names it, else
# PREFIX/etc/veldrix/clean-filedirs.conf is read where it exists, PREFIX
# being the folder above the one this script is installed in
# (/usr/local/sbin/clean-filedirs.sh reads /usr/local/etc/veldrix/...).
# A commented sample is installed as PREFIX/share/veldrix/clean-filedirs.conf.
#
#   BOARD      the folder that holds the emulator's drive folders (required)
#   DRIVES     DOS drive letters and their folders, relative to BOARD or
#              absolute: "C=c D=d" (the default) maps C: to BOARD/c, D: to
#              BOARD/d
#   LIST       the list file's DOS name (default C:\PCB\MAIN.VDX)
#   OPTIONS    veldrix's options (default -a -u)
#   PHRASES    a file of your own phrase rules (veldrix --phrases=FILE),
#              absolute or relative to BOARD; default none. A sample is
#              installed as PREFIX/share/veldrix/peers.phrases
#   KEEP_DAYS  days that numbered backups are kept (default 30; empty: all)
#   LOG        the log that each run is added to (default BOARD/veldrix.log)
#   VELDRIX    the program (default: veldrix beside this script, then in
#              PREFIX/bin, then on PATH)
#
#   crontab line:  15 4 * * *  /usr/local/sbin/clean-filedirs.sh
#
# Exit status: veldrix's own (0 all cleaned; 1 some FileDir not cleaned; 2 a
# bad command line; 3 stopped; 4 the fatal error stop), so cron mails the
# log's last lines whenever something needs a look; 5 when the settings are
# wrong.
set -u

here=$(cd "$(dirname "$0")" && pwd) || exit 5
prefix=$(dirname "$here")

settings="BOARD DRIVES LIST OPTIONS PHRASES KEEP_DAYS LOG VELDRIX"
config=${CONFIG:-$prefix/etc/veldrix/clean-filedirs.conf}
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

BOARD=${BOARD:-}
if [ -z "$BOARD" ] || [ ! -d "$BOARD" ]; then
  echo "clean-filedirs: set BOARD to the folder that holds the drive folders" \
    "(in the environment or in $config)" >&2
  exit 5
fi
DRIVES=${DRIVES:-C=c D=d}
LIST=${LIST:-'C:\PCB\MAIN.VDX'}
OPTIONS=${OPTIONS:--a -u}
PHRASES=${PHRASES:-}
KEEP_DAYS=${KEEP_DAYS-30}
LOG=${LOG:-$BOARD/veldrix.log}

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

for mapping in $DRIVES; do
  letter=${mapping%%=*}
  folder=${mapping#*=}
  case $letter in
    [A-Za-z]) ;;
    *)
      echo "clean-filedirs: '$mapping' in DRIVES is not LETTER=FOLDER" >&2
      exit 5
      ;;
  esac
  case $folder in
    /*) ;;
    *) folder=$BOARD/$folder ;;
  esac
  # Drive letters are ASCII, whatever the locale.
  # shellcheck disable=SC2018,SC2019
  letter=$(printf '%s' "$letter" | tr 'a-z' 'A-Z')
  export "VELDRIX_DRIVE_$letter=$folder"
done
cd "$BOARD" || exit 5

# Every line of a FileDir polls the keyboard once; with no one at the
# keyboard, `yes` gives it keys that do nothing (only Escape would abort).
# OPTIONS is split into its words on purpose.
# shellcheck disable=SC2086
yes | "$VELDRIX" --backup=numbered ${PHRASES:+"--phrases=$PHRASES"} $OPTIONS \
  "@$LIST" >>"$LOG" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  echo "veldrix ended with exit status $status; the end of $LOG:" >&2
  tail -n 20 "$LOG" | tr -d '\r' >&2
fi

# The numbered backups of every mapped folder; -mtime counts whole days
# since the backup was made, which is when its FileDir was last cleaned.
if [ -n "$KEEP_DAYS" ]; then
  for mapping in $DRIVES; do
    folder=${mapping#*=}
    case $folder in
      /*) ;;
      *) folder=$BOARD/$folder ;;
    esac
    find "$folder" -type f -name '*.BAK.~*~' -mtime +"$KEEP_DAYS" \
      -exec rm -f {} + 2>/dev/null
  done
fi
exit "$status"
