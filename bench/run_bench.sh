#!/usr/bin/env bash
# Times a run of `veldrix -A -U @LIST` over a list of FileDirs beside the
# durable I/O that cleaning them must do (bench/durable_floor.c), one
# FileDir at a time and with several workers, and a run on a large FileDir
# beside the same floor and the floor of standard tools; counts what a
# pass writes. Then times whole runs of `veldrix -A -U` on the large
# generated FileDir beside the floor (the same I/O done by standard tools)
# and beside the same clean done by perl's in-place edit, with the keys
# from a terminal, a file and a pipe; measures the peak memory of a run on
# a small and on a large FileDir; then runs the clean_record
# micro-benchmark. It prints figures and the targets beside them, and
# never fails on a figure. See bench/README.md for what each line means.
#
# Usage: bench/run_bench.sh [--list] [ENTRIES [ROUNDS]]
#   --list   the list and the large FileDir against their floors only
#   ENTRIES  entries in the large FileDir (default 1000000, about 170 MB)
#   ROUNDS   timed rounds, each timing every kind once; medians are
#            reported (default 5)
# Environment: VELDRIX_BENCH_BUILD, the build directory (default
# build-bench); VELDRIX_BENCH_DIR, the folder that gets the scratch folder
# (default /tmp); VELDRIX_BENCH_LIST_FILEDIRS, VELDRIX_BENCH_LIST_ENTRIES
# and VELDRIX_BENCH_LIST_FOLDERS, the list's FileDirs, entries in each and
# folders they are spread over (default 500, 310, 1);
# VELDRIX_BENCH_WORKERS, the floor's workers (default 8);
# VELDRIX_BENCH_MICRO=0 skips the micro-benchmark.
set -euo pipefail

# Figures with a decimal point, and a sort that orders them, whatever the
# caller's locale.
export LC_ALL=C
# The perl peer is plain perl, whatever the caller has it load.
unset PERL5OPT PERL5LIB PERL_UNICODE

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDRIX_BENCH_BUILD:-$root/build-bench}
list_only=0
if [ "${1:-}" = --list ]; then
  list_only=1
  shift
fi
entries=${1:-1000000}
rounds=${2:-5}
small_entries=1000
list_filedirs=${VELDRIX_BENCH_LIST_FILEDIRS:-500}
list_entries=${VELDRIX_BENCH_LIST_ENTRIES:-310}
list_folders=${VELDRIX_BENCH_LIST_FOLDERS:-1}
workers=${VELDRIX_BENCH_WORKERS:-8}

for count in "$entries" "$rounds" "$list_filedirs" "$list_entries" \
  "$list_folders" "$workers"; do
  if ! [[ $count =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bench/run_bench.sh [--list] [ENTRIES [ROUNDS]]" >&2
    exit 2
  fi
done
if ((list_folders > list_filedirs)); then
  echo "run_bench: more folders than FileDirs in the list" >&2
  exit 2
fi

need() {
  command -v "$1" >/dev/null 2>&1 || {
    echo "run_bench: needs $1" >&2
    exit 1
  }
}
for tool in cmake ninja python3 perl script yes dd cp cmp cksum diff awk \
  sort stat df nproc date sync find paste; do
  need "$tool"
done

# The interpreter itself, not a version manager's wrapper script, whose
# start would count in the timed runs.
python=$(python3 -c 'import sys; print(sys.executable)')
peer=$root/bench/peer_clean.pl
started=$(date -u '+%Y-%m-%d %H:%M UTC')
cores=$(nproc)
revision=$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)

echo "== Release build in $build"
build_log=$(mktemp)
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELDRIX_BENCH=ON -DVELDRIX_TESTS=OFF &&
  cmake --build "$build" --target veldrix durable_floor; } >"$build_log" 2>&1; then
  cat "$build_log" >&2
  rm -f "$build_log"
  exit 1
fi
# Without Google Benchmark the configure says how to get it, and the
# micro-benchmark is left out.
micro=${VELDRIX_BENCH_MICRO:-1}
if ((list_only)); then
  micro=0
fi
if [ "$micro" != 0 ]; then
  if ninja -C "$build" -t targets all | grep '^clean_record_bench:' >/dev/null; then
    if ! cmake --build "$build" --target clean_record_bench >"$build_log" 2>&1; then
      cat "$build_log" >&2
      rm -f "$build_log"
      exit 1
    fi
  else
    grep -F 'Google Benchmark not found' "$build_log" >&2 || true
    micro=0
  fi
fi
rm -f "$build_log"
veldrix=$build/veldrix
floor_program=$build/bench/durable_floor

# The scratch directory lies on the same file system as /tmp (or the
# folder VELDRIX_BENCH_DIR names), as a board's FileDirs lie on one disk
# with their backups: the figures are that disk's. An interrupt goes
# through the exit trap too, so no scratch directory is left behind.
scratch=$(mktemp -d "${VELDRIX_BENCH_DIR:-/tmp}/veldrix-bench.XXXXXX")
trap 'cd /; rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cd "$scratch"
# The name the system gives it, as strace shows the files in it.
scratch=$(pwd -P)

echo "== generating FileDirs of $entries and $small_entries entries"
lines=$(python3 "$root/bench/make_filedir.py" --entries "$entries" ORIGINAL)
small_lines=$(python3 "$root/bench/make_filedir.py" --entries "$small_entries" SMALL)
bytes=$(stat -c %s ORIGINAL)
: >EMPTY
# Six copies of the FileDir exist at once at most: the original, veldrix's
# cleaned one, and a run's FileDir, backup, temporary file and perl's or
# the floor's scratch file; and four of the list's FileDirs, about 54 KB
# each: the originals, and a run's FileDirs, backups and temporary files.
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
if ((free_kib < (bytes * 6 + list_filedirs * list_entries * 180 * 4) / 1024)); then
  echo "run_bench: not enough free space in $scratch" >&2
  exit 1
fi

# Redirected standard input gives one key per poll: one poll per line and
# the one that finds the end of the FileDir. Spaces are ignored keys.
keys_for() { head -c $(($1 + 1)) /dev/zero | tr '\0' ' '; }
keys_for "$lines" >KEYS
keys_for "$small_lines" >SMALL_KEYS

# Every timed run starts from the same FileDir, with no backup, temporary
# or scratch file left, and with nothing of the restore still waiting to
# be written to disk, so that no run pays for the one before. The restore
# also leaves the FileDir in the page cache: every run reads it warm.
restore() {
  rm -f DIR01 DIR01.BAK DIR01.TMP SCRATCH
  cp "$1" DIR01
  sync
}

# Runs "$@" and sets `wall`, `user` and `system` to its times in seconds,
# its children's included: script's veldrix, the floor's cp and dd. The
# shell's own timer needs no process of its own, which would count.
TIMEFORMAT='%3R %3U %3S'
wall=0
user=0
system=0
timed() {
  { time "$@" 2>&3; } 3>&2 2>TIMES
  read -r wall user system <TIMES
}

# The floor: the copy the run writes as its temporary file, the backup and
# the copy back, the last two flushed to disk as the run's COPY does, and
# the delete of the temporary file.
run_floor() {
  cp DIR01 SCRATCH
  dd if=DIR01 of=DIR01.BAK bs=1M conv=fsync status=none
  dd if=SCRATCH of=DIR01 bs=1M conv=fsync status=none
  rm SCRATCH
}
# On a pseudo-terminal: standard input and output are the terminal.
# script's own input is /dev/null, which it reads once; its copy of the
# screen goes to a file.
run_terminal() {
  script -qec "'$veldrix' -A -U DIR01" /dev/null </dev/null >SCREEN
}
# Keys from a file, output to /dev/null.
run_file() {
  "$veldrix" -A -U DIR01 <KEYS >/dev/null
}
# Keys from a pipe that never runs dry: "y" and line feeds are ignored
# keys, like spaces. yes ends on the broken pipe once veldrix is done,
# which is no failure.
run_pipe() {
  { yes 2>/dev/null || :; } | "$veldrix" -A -U DIR01 >/dev/null
}
# The peer: the same clean by perl's in-place edit, with a backup.
run_perl() {
  perl -i.BAK "$peer" DIR01
}

# A run must have finished its pass: the backup is the original, nothing
# but the FileDir and its backup is left beside the inputs, and the FileDir
# is the cleaned one (the floor's is the original again). veldrix's first
# run sets what the cleaned FileDir is; the peer need not write the same,
# but every run of it must write what its first did.
peer_digest=""
peer_note=""
check_run() {
  local kind=$1 name
  if [ "$kind" = terminal ] && ! grep -q 'Done!' SCREEN; then
    echo "run_bench: run ($kind) did not end with its totals" >&2
    exit 1
  fi
  if ! cmp -s DIR01.BAK ORIGINAL; then
    echo "run_bench: run ($kind) did not keep the original as its backup" >&2
    exit 1
  fi
  # Hidden names too: a copy that was never renamed into place is one.
  shopt -s dotglob
  for name in *; do
    case $name in
      ORIGINAL | SMALL | EMPTY | KEYS | SMALL_KEYS | CLEANED | TIMES | SCREEN | RSS | DIR01 | DIR01.BAK | LISTS | BOARD) ;;
      *)
        echo "run_bench: run ($kind) left $name behind" >&2
        exit 1
        ;;
    esac
  done
  shopt -u dotglob
  if [ "$kind" = floor ]; then
    if ! cmp -s DIR01 ORIGINAL; then
      echo "run_bench: run ($kind) did not copy the FileDir back" >&2
      exit 1
    fi
  elif [ "$kind" = perl ]; then
    local digest
    digest=$(cksum <DIR01)
    if [ -z "$peer_digest" ]; then
      peer_digest=$digest
      if [ ! -e CLEANED ]; then
        echo "run_bench: the perl peer ran before veldrix" >&2
        exit 1
      fi
      if cmp -s DIR01 CLEANED; then
        peer_note="the same bytes as veldrix's"
      else
        peer_note="$(diff DIR01 CLEANED | grep -c '^[<>]' || :) lines differ from veldrix's"
      fi
    elif [ "$digest" != "$peer_digest" ]; then
      echo "run_bench: run ($kind) wrote another FileDir" >&2
      exit 1
    fi
  elif [ ! -e CLEANED ]; then
    cp DIR01 CLEANED
  elif ! cmp -s DIR01 CLEANED; then
    echo "run_bench: run ($kind) wrote another FileDir" >&2
    exit 1
  fi
}

# "median min max" of the numbers given.
summary() {
  printf '%s\n' "$@" | sort -n | awk '
    { value[NR] = $1 }
    END {
      middle = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
      printf "%.3f %.3f %.3f", middle, value[1], value[NR]
    }'
}
median() {
  local middle rest
  read -r middle rest <<<"$(summary "$@")"
  echo "$middle"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# "met" or "missed" for a ratio against a target, never a failure.
at_most() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "missed") }'; }
at_least() { awk -v r="$1" -v t="$2" 'BEGIN { print (r >= t ? "met" : "missed") }'; }

# The durable floor beside the other kinds on the large FileDir.
run_big_durable() {
  "$floor_program" DIR01
}
run_big_floor() { run_floor; }
run_big_run() { run_pipe; }

# The list and its floors. A list of FileDirs of about 54 KB each, all in
# one folder (or spread over VELDRIX_BENCH_LIST_FOLDERS folders), cleaned
# by one run of `veldrix -A -U @LIST` fed by yes, beside durable_floor:
# the durable I/O that cleaning those FileDirs must do and nothing else,
# once one FileDir after another and once with $workers workers; then the
# large FileDir beside durable_floor on it alone and beside the floor of
# standard tools. Round by round, every kind once, each on a fresh copy,
# so that each run is paired with the floors of its own round.
list_kinds=(list_sequential list_workers list_run big_durable big_floor big_run)
declare -A list_walls list_users list_systems
for kind in "${list_kinds[@]}"; do
  list_walls[$kind]=""
  list_users[$kind]=""
  list_systems[$kind]=""
done
list_record() {
  list_walls[$1]+=" $wall"
  list_users[$1]+=" $user"
  list_systems[$1]+=" $system"
}

echo "== generating a list of $list_filedirs FileDirs of $list_entries entries in $list_folders $( ((list_folders == 1)) && echo folder || echo folders)"
mkdir LISTS BOARD
list_lines=$(python3 "$root/bench/make_filedir.py" --entries "$list_entries" \
  --count "$list_filedirs" LISTS/DIR)
# FileDir n goes to AREAk, the folders filled in turn with a block each.
per_folder=$(((list_filedirs + list_folders - 1) / list_folders))
filedir_names=()
: >BOARD/LIST
for ((number = 1; number <= list_filedirs; ++number)); do
  folder=AREA$(((number - 1) / per_folder + 1))
  mkdir -p "LISTS/$folder"
  mv "LISTS/DIR$number" "LISTS/$folder/"
  filedir_names+=("$folder/DIR$number")
  printf '%s\\DIR%d\r\n' "$folder" "$number" >>BOARD/LIST
done
head -n 1 BOARD/LIST >BOARD/LIST1
list_bytes=$(cat LISTS/AREA*/DIR* | wc -c)
backup_names=("${filedir_names[@]/%/.BAK}")
# What the board folder must hold after every run of the list or its floor.
expected_listing=$(
  cd LISTS
  {
    printf './%s\n' LIST LIST1 AREA*
    printf './%s\n' "${filedir_names[@]}" "${backup_names[@]}"
  } | sort
)
original_digests=$(cd LISTS && cksum "${filedir_names[@]}")
cleaned_digests=""

restore_list() {
  rm -rf BOARD/AREA*
  cp -R LISTS/AREA* BOARD/
  sync
}
run_list_sequential() {
  cd BOARD
  "$floor_program" "${filedir_names[@]}"
  cd "$scratch"
}
run_list_workers() {
  cd BOARD
  "$floor_program" -j "$workers" "${filedir_names[@]}"
  cd "$scratch"
}
run_list_run() {
  cd BOARD
  local status=0
  { yes 2>/dev/null || :; } | "$veldrix" -A -U @LIST >/dev/null || status=$?
  cd "$scratch"
  if ((status != 0)); then
    echo "run_bench: veldrix -A -U @LIST ended with exit status $status" >&2
    exit 1
  fi
}
# Every FileDir's backup is its original, nothing else is left in the
# board's folders, and each FileDir is the original again (a floor) or the
# one the first run cleaned (a run).
check_list() {
  local kind=$1 listing digests
  listing=$(cd BOARD && find . -mindepth 1 | sort)
  if [ "$listing" != "$expected_listing" ]; then
    echo "run_bench: run ($kind) left other files than the FileDirs and their backups:" >&2
    diff <(echo "$expected_listing") <(echo "$listing") | grep '^[<>]' | head -n 5 >&2
    exit 1
  fi
  if [ "$(cd BOARD && cksum "${backup_names[@]}" | sed 's/\.BAK$//')" != "$original_digests" ]; then
    echo "run_bench: run ($kind) did not keep every original as its backup" >&2
    exit 1
  fi
  digests=$(cd BOARD && cksum "${filedir_names[@]}")
  if [ "$kind" != list_run ]; then
    if [ "$digests" != "$original_digests" ]; then
      echo "run_bench: run ($kind) did not put every FileDir back" >&2
      exit 1
    fi
  elif [ -z "$cleaned_digests" ]; then
    if [ "$digests" = "$original_digests" ]; then
      echo "run_bench: run ($kind) cleaned nothing" >&2
      exit 1
    fi
    cleaned_digests=$digests
  elif [ "$digests" != "$cleaned_digests" ]; then
    echo "run_bench: run ($kind) wrote other FileDirs" >&2
    exit 1
  fi
}

echo "== one untimed round, then $rounds timed rounds of: ${list_kinds[*]}"
for ((round = 0; round <= rounds; ++round)); do
  for kind in list_sequential list_workers list_run; do
    restore_list
    timed "run_$kind"
    check_list "$kind"
    if ((round > 0)); then
      list_record "$kind"
    fi
  done
  for kind in big_durable big_floor big_run; do
    restore ORIGINAL
    timed "run_$kind"
    case $kind in
      big_run) check_run pipe ;;
      *) check_run floor ;;
    esac
    if ((round > 0)); then
      list_record "$kind"
    fi
  done
done
rm -f DIR01 DIR01.BAK

# Peak memory of the list run, for its first FileDir alone and for the
# whole list: a text list costs the same memory whatever its length.
list_peak() {
  cd BOARD
  { yes 2>/dev/null || :; } |
    /usr/bin/time -f %M -o ../RSS "$veldrix" -A -U "@$1" >/dev/null
  cd "$scratch"
  tail -n 1 RSS
}
if /usr/bin/time -f %M true >/dev/null 2>&1; then
  restore_list
  list_peak_one=$(list_peak LIST1)
  restore_list
  list_peak_all=$(list_peak LIST)
  list_growth=$((list_peak_all - list_peak_one))
fi

# What a pass writes, counted by strace from a run's system calls: per
# kind of file written (the backup, under its own name or as the hidden
# copy renamed to it; the temporary file; the hidden copy of the
# temporary file renamed over the FileDir; anything else), the bytes
# written (write, pwrite64, writev, copy_file_range, sendfile, splice) and
# the file flushes (fsync, fdatasync) and early writeback starts
# (sync_file_range); then the folder flushes, renames, deletes, threads and
# the calls that look at files and folders. Figures are per FileDir.
count_pass() {
  local filedirs=$1 size=$2 folders=$3
  shift 3
  rm -rf "$scratch/STRACE"
  mkdir "$scratch/STRACE"
  strace -ff -y -s 0 -o "$scratch/STRACE/trace" "$@" >/dev/null 2>&1
  cat "$scratch"/STRACE/trace.* | awk -v n="$filedirs" -v size="$size" \
    -v folders="$folders" '
    function kind(path, base) {
      sub(/ \(deleted\)$/, "", path)
      if (path ~ folders) return "folder"
      if (path ~ /^(\/dev\/|pipe:|socket:|anon_inode:)/) return ""
      base = path
      sub(/.*\//, "", base)
      if (base ~ /\.BAK$/ || base ~ /^\..*\.BAK\.veldrix-copy[0-9]+\.tmp$/) return "backup"
      if (base ~ /\.TMP$/) return "temporary"
      if (base ~ /^\..*\.veldrix-copy[0-9]+\.tmp$/) return "hidden"
      return "other"
    }
    # The path of the fd argument number `which` (1 or 2) of the line.
    function fd_path(line, which) {
      if (!match(line, /<[^>]*>/)) return ""
      if (which == 2) {
        line = substr(line, RSTART + RLENGTH)
        if (!match(line, /<[^>]*>/)) return ""
      }
      return substr(line, RSTART + 1, RLENGTH - 2)
    }
    !/^[a-z_0-9]+\(/ { next }
    {
      ++all_calls
      call = $0
      sub(/\(.*/, "", call)
      result = ""
      if (match($0, /\) += -?[0-9]+/)) {
        result = substr($0, RSTART, RLENGTH)
        sub(/.*= /, "", result)
        result += 0
      }
      calls[call]++
    }
    call ~ /^(write|pwrite64|writev|pwritev|pwritev2)$/ && result > 0 {
      k = kind(fd_path($0, 1)); if (k != "") { bytes[k] += result; writes[k]++ }
    }
    call == "sendfile" && result > 0 {
      k = kind(fd_path($0, 1)); if (k != "") { bytes[k] += result; writes[k]++ }
    }
    call ~ /^(copy_file_range|splice)$/ && result > 0 {
      k = kind(fd_path($0, 2)); if (k != "") { bytes[k] += result; writes[k]++ }
    }
    call ~ /^(fsync|fdatasync)$/ { flushes[kind(fd_path($0, 1))]++ }
    call == "sync_file_range" { starts[kind(fd_path($0, 1))]++ }
    END {
      split("backup temporary hidden other", order, " ")
      label["backup"] = "the backup (.BAK, or its hidden copy)"
      label["temporary"] = "the temporary file (.TMP)"
      label["hidden"] = "a hidden copy renamed over the FileDir"
      label["other"] = "other files"
      printf "  %-40s %10s %9s %7s %7s %7s\n", "per FileDir", "bytes", "x FileDir", "writes", "flushes", "starts"
      for (i = 1; i <= 4; ++i) {
        k = order[i]
        if (bytes[k] == 0 && flushes[k] == 0 && starts[k] == 0) continue
        printf "  %-40s %10.0f %9.2f %7.1f %7.2f %7.1f\n", label[k], bytes[k] / n, bytes[k] / n / size, writes[k] / n, flushes[k] / n, starts[k] / n
        all_bytes += bytes[k]
        all_flushes += flushes[k]
        all_starts += starts[k]
      }
      printf "  %-40s %10.0f %9.2f %7s %7.2f %7.1f\n", "all files", all_bytes / n, all_bytes / n / size, "", all_flushes / n, all_starts / n
      printf "  folder flushes %.2f, renames %.2f, deletes %.2f, threads started %.2f\n", flushes["folder"] / n, (calls["rename"] + calls["renameat"] + calls["renameat2"]) / n, (calls["unlink"] + calls["unlinkat"]) / n, (calls["clone"] + calls["clone3"]) / n
      printf "  calls: openat %.1f, getdents64 %.1f, stat %.1f, read %.1f, close %.1f, all %.1f\n", calls["openat"] / n, calls["getdents64"] / n, (calls["newfstatat"] + calls["statx"] + calls["fstat"] + calls["stat"] + calls["lstat"]) / n, calls["read"] / n, calls["close"] / n, all_calls / n
    }'
  rm -rf "$scratch/STRACE"
}
counted=0
if command -v strace >/dev/null 2>&1 && strace -o /dev/null true >/dev/null 2>&1; then
  counted=1
  echo "== counting what a pass writes (strace)"
  folder_pattern="^$scratch(/BOARD/AREA[0-9]+)?\$"
  restore_list
  cd BOARD
  list_counts=$({ yes 2>/dev/null || :; } |
    count_pass "$list_filedirs" $((list_bytes / list_filedirs)) "$folder_pattern" \
      "$veldrix" -A -U @LIST)
  cd "$scratch"
  restore_list
  cd BOARD
  floor_counts=$(count_pass "$list_filedirs" $((list_bytes / list_filedirs)) \
    "$folder_pattern" "$floor_program" "${filedir_names[@]}")
  cd "$scratch"
  restore ORIGINAL
  big_counts=$({ yes 2>/dev/null || :; } |
    count_pass 1 "$bytes" "$folder_pattern" "$veldrix" -A -U DIR01)
  rm -f DIR01 DIR01.BAK DIR01.TMP
fi
rm -rf BOARD/AREA*

declare -A list_mid list_low list_high list_user list_system
for kind in "${list_kinds[@]}"; do
  # shellcheck disable=SC2086 # the lists are words
  read -r "list_mid[$kind]" "list_low[$kind]" "list_high[$kind]" \
    <<<"$(summary ${list_walls[$kind]})"
  # shellcheck disable=SC2086
  list_user[$kind]=$(median ${list_users[$kind]})
  # shellcheck disable=SC2086
  list_system[$kind]=$(median ${list_systems[$kind]})
done
# "median min max" of the ratios A/B of the runs of one round.
pair_ratios() {
  local ratios
  # shellcheck disable=SC2086
  ratios=$(paste <(printf '%s\n' ${list_walls[$1]}) <(printf '%s\n' ${list_walls[$2]}) |
    awk '{ printf "%.4f\n", ($2 > 0 ? $1 / $2 : 0) }')
  # shellcheck disable=SC2086
  summary $ratios | awk '{ printf "%.2f %.2f %.2f", $1, $2, $3 }'
}
list_row() {
  printf '  %-44s %7s %7s %7s %7s %7s\n' "$1" "${list_mid[$2]}" \
    "${list_low[$2]}" "${list_high[$2]}" "${list_user[$2]}" "${list_system[$2]}"
}
# One row of ratios: label, A, B, and the target after them (if any).
ratio_row() {
  local middle low_ratio high_ratio
  read -r middle low_ratio high_ratio <<<"$(pair_ratios "$2" "$3")"
  printf '  %-44s %7s %7s %7s%s\n' "$1" "$middle" "$low_ratio" "$high_ratio" \
    "${4:+  $4 $(at_most "$middle" "$5")}"
}

file_system=$(df -PT . | awk 'NR == 2 { print $2 " on " $1 }')
cat <<EOF

$started; $cores cores (nproc); veldrix $revision
Scratch folder: $scratch ($file_system)
List: $list_filedirs FileDirs of $list_entries entries in $list_folders $( ((list_folders == 1)) && echo folder || echo folders), $list_bytes bytes ($((list_bytes / list_filedirs)) a FileDir on average), $list_lines lines
Large FileDir: $entries entries, $lines lines, $bytes bytes
Seconds over $rounds timed $( ((rounds == 1)) && echo round || echo rounds) after one untimed, each run on a fresh copy: wall time
median, min, max; user and system time medians.
                                                median     min     max    user  system
EOF
list_row "list: durable floor, one FileDir at a time" list_sequential
list_row "list: durable floor, $workers workers" list_workers
list_row "list: veldrix -A -U @LIST, keys from yes" list_run
list_row "large: durable floor" big_durable
list_row "large: cp, 2 x dd conv=fsync, rm" big_floor
list_row "large: veldrix -A -U, keys from yes" big_run
cat <<EOF
Ratios of the runs of one round, run over floor: median, min, max.
                                                median     min     max
EOF
ratio_row "list over the sequential durable floor" list_run list_sequential "target <= 1.0:" 1.0
ratio_row "list over the $workers-worker durable floor" list_run list_workers "stretch target <= 1.5:" 1.5
ratio_row "large over cp + dd" big_run big_floor "target <= 1.2:" 1.2
ratio_row "large over the durable floor" big_run big_durable
if [ -n "${list_peak_all:-}" ]; then
  echo "Peak memory of the list run, max RSS in KiB (GNU time): the first FileDir $list_peak_one, all $list_filedirs $list_peak_all, difference $list_growth  target < 1024: $(awk -v d="$list_growth" 'BEGIN { print (d < 1024 && d > -1024 ? "met" : "missed") }')"
else
  echo "Peak memory of the list run: not measured (needs GNU time, /usr/bin/time)"
fi
if ((counted)); then
  cat <<EOF
What a pass writes, counted by strace: the list run, per FileDir:
$list_counts
the sequential durable floor, per FileDir:
$floor_counts
the large FileDir's run:
$big_counts
EOF
else
  echo "What a pass writes: not counted (needs strace, allowed to trace)"
fi

if ((list_only)); then
  exit 0
fi

# Round by round, every kind once in this order, so that a change in the
# machine's load or the disk's speed during the benchmark falls on every
# kind alike instead of on whichever ran last.
kinds=(floor terminal file pipe perl)
declare -A walls users systems
for kind in "${kinds[@]}" start; do
  walls[$kind]=""
  users[$kind]=""
  systems[$kind]=""
done
record() {
  walls[$1]+=" $wall"
  users[$1]+=" $user"
  systems[$1]+=" $system"
}

# The first round is not timed: it loads veldrix, script, perl and the
# standard tools into the page cache and makes the first checks, so that
# the timed rounds all find the same warm machine.
echo "== one untimed round, then $rounds timed rounds of: ${kinds[*]}"
for ((round = 0; round <= rounds; ++round)); do
  for kind in "${kinds[@]}"; do
    restore ORIGINAL
    timed "run_$kind"
    check_run "$kind"
    if ((round > 0)); then
      record "$kind"
    fi
  done
done

# The fixed cost of a run on the terminal: the same run on an empty
# FileDir.
for ((round = 0; round <= rounds; ++round)); do
  restore EMPTY
  timed run_terminal
  if ((round > 0)); then
    record start
  fi
done
rm -f DIR01 DIR01.BAK

declare -A mid low high user_mid system_mid
for kind in "${kinds[@]}" start; do
  # shellcheck disable=SC2086 # the lists are words
  read -r "mid[$kind]" "low[$kind]" "high[$kind]" <<<"$(summary ${walls[$kind]})"
  # shellcheck disable=SC2086
  user_mid[$kind]=$(median ${users[$kind]})
  # shellcheck disable=SC2086
  system_mid[$kind]=$(median ${systems[$kind]})
done

# Peak memory (max RSS, KiB) of the veldrix process alone. GNU time waits
# for veldrix itself; without it, python's getrusage of its children is
# used, whose figure cannot fall below the launching python's own size.
if /usr/bin/time -f %M true >/dev/null 2>&1; then
  memory_tool="GNU time"
  peak_redirected() {
    /usr/bin/time -f %M -o RSS "$veldrix" -A -U DIR01 <"$1" >/dev/null
    tail -n 1 RSS
  }
  peak_terminal() {
    script -qec "/usr/bin/time -f %M -o RSS '$veldrix' -A -U DIR01" \
      /dev/null </dev/null >SCREEN
    tail -n 1 RSS
  }
else
  memory_tool="python3 getrusage; its floor is python's own size"
  # Arguments: the file for the figure, the keys file or - for the
  # terminal, the command.
  children_peak='import resource, subprocess, sys
if sys.argv[2] == "-":
    subprocess.run(sys.argv[3:])
else:
    with open(sys.argv[2], "rb") as keys:
        subprocess.run(sys.argv[3:], stdin=keys, stdout=subprocess.DEVNULL)
with open(sys.argv[1], "w") as out:
    print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, file=out)'
  peak_redirected() {
    "$python" -c "$children_peak" RSS "$1" "$veldrix" -A -U DIR01
    tail -n 1 RSS
  }
  peak_terminal() {
    script -qec "'$python' -c '$children_peak' RSS - '$veldrix' -A -U DIR01" \
      /dev/null </dev/null >SCREEN
    tail -n 1 RSS
  }
fi

echo "== peak memory"
restore SMALL
small_terminal=$(peak_terminal)
restore SMALL
small_redirected=$(peak_redirected SMALL_KEYS)
restore ORIGINAL
large_terminal=$(peak_terminal)
restore ORIGINAL
large_redirected=$(peak_redirected KEYS)
rm -f DIR01 DIR01.BAK DIR01.TMP

floor=${mid[floor]}
file=${mid[file]}
terminal_ratio=$(ratio "${mid[terminal]}" "$floor")
file_ratio=$(ratio "$file" "$floor")
perl_ratio=$(ratio "${mid[perl]}" "$file")
pipe_ratio=$(ratio "${mid[pipe]}" "$file")
terminal_growth=$((large_terminal - small_terminal))
redirected_growth=$((large_redirected - small_redirected))

# One row of the timing table: label, kind, and what stands after the
# ratio to the floor.
row() {
  printf '  %-38s %7s %7s %7s %7s %7s %7s%s\n' "$1" "${mid[$2]}" \
    "${low[$2]}" "${high[$2]}" "${user_mid[$2]}" "${system_mid[$2]}" \
    "$(ratio "${mid[$2]}" "$floor")" "${3:+  $3}"
}
memory_row() {
  printf '  %-18s %18s %18s %11s  %s\n' "$1" "$2" "$3" "$4" \
    "$(awk -v d="$4" 'BEGIN { print (d < 1024 && d > -1024 ? "met" : "missed") }')"
}

cat <<EOF

$started; $cores cores (nproc); veldrix $revision
FileDir: $entries entries, $lines lines, $bytes bytes
Seconds over $rounds timed $( ((rounds == 1)) && echo round || echo rounds) after one untimed: wall time median, min,
max; user and system time medians; x floor is median over median.
                                          median     min     max    user  system x floor
EOF
row "floor: cp, 2 x dd conv=fsync, rm" floor
row "veldrix -A -U on a terminal (script)" terminal "target <= 1.2: $(at_most "$terminal_ratio" 1.2)"
row "veldrix -A -U, keys from a file" file "target <= 1.2: $(at_most "$file_ratio" 1.2)"
row "veldrix -A -U, keys from a pipe (yes)" pipe
row "perl -i.BAK bench/peer_clean.pl" perl
cat <<EOF
Ratios of medians:
  perl / keys from a file   $(printf '%7s' "$perl_ratio")  target >= 20: $(at_least "$perl_ratio" 20)
  pipe / keys from a file   $(printf '%7s' "$pipe_ratio")  target <= 1.1: $(at_most "$pipe_ratio" 1.1)
Keys from a file: $(awk -v n="$lines" -v s="$file" 'BEGIN { printf "%.0f", n / s }') lines per second; user + system $(awk -v u="${user_mid[file]}" -v s="${system_mid[file]}" 'BEGIN { printf "%.3f", u + s }') s of $file s wall
Start cost, empty FileDir, on the terminal: ${mid[start]} s (min ${low[start]}, max ${high[start]})
perl's FileDir: $peer_note
Peak memory of veldrix, max RSS in KiB ($memory_tool):
                     $(printf '%18s %18s %11s' "$small_entries entries" "$entries entries" difference)  target < 1024
EOF
memory_row terminal "$small_terminal" "$large_terminal" "$terminal_growth"
memory_row "keys from a file" "$small_redirected" "$large_redirected" "$redirected_growth"

# The preview beside the run it previews, timed pair by pair as the list
# case is: A is `--dry-run -A -U`, its diff to /dev/null as the run's
# console output goes; B the run with keys from a file. Both start from the
# original FileDir, put in place outside the timing.
run_preview() { "$veldrix" --dry-run -A -U DIR01 >/dev/null; }
if [ "${VELDRIX_BENCH_PREVIEW:-1}" != 0 ]; then
  restore ORIGINAL
  diff_bytes=$("$veldrix" --dry-run -A -U DIR01 | wc -c)
  preview_walls=""
  preview_ratios=""
  for ((round = 0; round <= rounds; ++round)); do
    restore ORIGINAL
    timed run_preview
    preview_wall=$wall
    restore ORIGINAL
    timed run_file
    if ((round > 0)); then
      preview_walls+=" $preview_wall"
      preview_ratios+=" $(awk -v a="$preview_wall" -v b="$wall" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')"
    fi
  done
  rm -f DIR01 DIR01.BAK DIR01.TMP
  # shellcheck disable=SC2086 # the lists are words
  read -r preview_mid preview_low preview_high <<<"$(summary $preview_walls)"
  # shellcheck disable=SC2086
  read -r ratio_mid ratio_low ratio_high <<<"$(summary $preview_ratios)"
  echo
  echo "== preview (A: --dry-run -A -U, a diff of $diff_bytes bytes) against the run (B: -A -U, keys from a file)"
  printf '  A wall: median %s, min %s, max %s s\n' "$preview_mid" "$preview_low" "$preview_high"
  printf '  A/B wall, pair by pair: median %.2f, min %.2f, max %.2f  target <= 1: %s\n' \
    "$ratio_mid" "$ratio_low" "$ratio_high" "$(at_most "$ratio_mid" 1)"
fi

if [ "$micro" != 0 ]; then
  echo
  echo "== clean_record micro-benchmark"
  "$build/bench/clean_record_bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true
fi
