#!/usr/bin/env bash
# Times whole runs of `veldrix -A -U` on a large generated FileDir beside
# the floor (the same I/O done by standard tools) and beside the same clean
# done by perl's in-place edit, with the keys from a terminal, a file and a
# pipe; measures the peak memory of a run on a small and on a large
# FileDir; then runs the clean_record micro-benchmark. It prints figures and
# the targets beside them, and never fails on a figure. See bench/README.md
# for what each line means.
#
# Usage: bench/run_bench.sh [ENTRIES [ROUNDS]]
#   ENTRIES  entries in the large FileDir (default 1000000, about 170 MB)
#   ROUNDS   timed rounds, each timing every kind once; medians are
#            reported (default 5)
# Environment: VELDRIX_BENCH_BUILD, the build directory (default
# build-bench); VELDRIX_BENCH_MICRO=0 skips the micro-benchmark.
set -euo pipefail

# Figures with a decimal point, and a sort that orders them, whatever the
# caller's locale.
export LC_ALL=C
# The perl peer is plain perl, whatever the caller has it load.
unset PERL5OPT PERL5LIB PERL_UNICODE

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDRIX_BENCH_BUILD:-$root/build-bench}
entries=${1:-1000000}
rounds=${2:-5}
small_entries=1000

for count in "$entries" "$rounds"; do
  if ! [[ $count =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bench/run_bench.sh [ENTRIES [ROUNDS]]" >&2
    exit 2
  fi
done

need() {
  command -v "$1" >/dev/null 2>&1 || {
    echo "run_bench: needs $1" >&2
    exit 1
  }
}
for tool in cmake ninja python3 perl script yes dd cp cmp cksum diff awk \
  sort stat df nproc date sync; do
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
  cmake --build "$build" --target veldrix; } >"$build_log" 2>&1; then
  cat "$build_log" >&2
  rm -f "$build_log"
  exit 1
fi
# Without Google Benchmark the configure says how to get it, and the
# micro-benchmark is left out.
micro=${VELDRIX_BENCH_MICRO:-1}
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

# The scratch directory lies on the same file system as /tmp, as a board's
# FileDirs lie on one disk with their backups. An interrupt goes through
# the exit trap too, so no scratch directory is left behind.
scratch=$(mktemp -d /tmp/veldrix-bench.XXXXXX)
trap 'cd /; rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cd "$scratch"

echo "== generating FileDirs of $entries and $small_entries entries"
lines=$(python3 "$root/bench/make_filedir.py" --entries "$entries" ORIGINAL)
small_lines=$(python3 "$root/bench/make_filedir.py" --entries "$small_entries" SMALL)
bytes=$(stat -c %s ORIGINAL)
: >EMPTY
# Six copies of the FileDir exist at once at most: the original, veldrix's
# cleaned one, and a run's FileDir, backup, temporary file and perl's or
# the floor's scratch file.
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
if ((free_kib < bytes * 6 / 1024)); then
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
  for name in *; do
    case $name in
      ORIGINAL | SMALL | EMPTY | KEYS | SMALL_KEYS | CLEANED | TIMES | SCREEN | RSS | DIR01 | DIR01.BAK) ;;
      *)
        echo "run_bench: run ($kind) left $name behind" >&2
        exit 1
        ;;
    esac
  done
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

# The preview beside the run it previews, paired by farm-bench (where it
# is on PATH): A is `--dry-run -A -U`, its diff to /dev/null as the run's
# console output goes; B the run with keys from a file. Both start by
# putting the original FileDir in place, so each pays the same copy.
if [ "${VELDRIX_BENCH_PREVIEW:-1}" != 0 ] && command -v farm-bench >/dev/null 2>&1; then
  restore ORIGINAL
  diff_bytes=$("$veldrix" --dry-run -A -U DIR01 | wc -c)
  echo
  echo "== preview (A: --dry-run -A -U, a diff of $diff_bytes bytes) against the run (B: -A -U, keys from a file); target A/B wall <= 1"
  farm-bench -n 5 --timeout 600 \
    --vs "sh -c 'cp ORIGINAL DIR01 && $veldrix -A -U DIR01 <KEYS >/dev/null'" \
    -- sh -c "cp ORIGINAL DIR01 && $veldrix --dry-run -A -U DIR01 >/dev/null"
  rm -f DIR01 DIR01.BAK DIR01.TMP
fi

if [ "$micro" != 0 ]; then
  echo
  echo "== clean_record micro-benchmark"
  "$build/bench/clean_record_bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true
fi
