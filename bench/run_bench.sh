#!/usr/bin/env bash
# Times whole runs of `veldrix -A -U` on a large generated FileDir against
# the floor, the same I/O done by standard tools, and measures the peak
# memory of a run on a small and on a large FileDir. Then runs the
# clean_record micro-benchmark. See bench/README.md for what the figures
# mean.
#
# Usage: bench/run_bench.sh [ENTRIES [RUNS]]
#   ENTRIES  entries in the large FileDir (default 1000000, about 170 MB)
#   RUNS     timed runs of each kind; the best is kept (default 5)
# Environment: VELDRIX_BENCH_BUILD, the build directory (default
# build-bench); VELDRIX_BENCH_MICRO=0 skips the micro-benchmark.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDRIX_BENCH_BUILD:-$root/build-bench}
entries=${1:-1000000}
runs=${2:-5}
small_entries=1000

need() {
  command -v "$1" >/dev/null 2>&1 || {
    echo "run_bench: needs $1" >&2
    exit 1
  }
}
for tool in cmake ninja python3 script dd cp cmp cksum awk stat df; do
  need "$tool"
done

# The interpreter itself, not a version manager's wrapper script, whose
# start would count in the timed runs.
python=$(python3 -c 'import sys; print(sys.executable)')

echo "== Release build in $build"
build_log=$(mktemp)
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELDRIX_BENCH=ON -DVELDRIX_TESTS=OFF &&
  cmake --build "$build" --target veldrix clean_record_bench; } >"$build_log" 2>&1; then
  cat "$build_log" >&2
  rm -f "$build_log"
  exit 1
fi
rm -f "$build_log"
veldrix=$build/veldrix

# The scratch directory lies on the same file system as /tmp, as a board's
# FileDirs lie on one disk with their backups.
scratch=$(mktemp -d /tmp/veldrix-bench.XXXXXX)
trap 'cd /; rm -rf "$scratch"' EXIT
cd "$scratch"

echo "== generating FileDirs of $entries and $small_entries entries"
lines=$(python3 "$root/bench/make_filedir.py" --entries "$entries" ORIGINAL)
small_lines=$(python3 "$root/bench/make_filedir.py" --entries "$small_entries" SMALL)
bytes=$(stat -c %s ORIGINAL)
# Five copies of the FileDir exist at once at most.
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
if ((free_kib < bytes * 5 / 1024)); then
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
# be written to disk, so that no run pays for the one before.
restore() {
  rm -f DIR01 DIR01.BAK DIR01.TMP SCRATCH
  cp "$1" DIR01
  sync
}

now_ns() { date +%s%N; }
elapsed=0
# Runs "$@" and sets `elapsed` to its wall time in nanoseconds.
timed() {
  local start end
  start=$(now_ns)
  "$@"
  end=$(now_ns)
  elapsed=$((end - start))
}

# (a) on a pseudo-terminal: standard input and output are the terminal.
# script's own input is /dev/null, which it reads once; its copy of the
# screen goes to a file.
run_terminal() {
  script -qec "'$veldrix' -A -U DIR01" /dev/null </dev/null >SCREEN
}
# (b) keys from a file, output to /dev/null.
run_redirected() {
  "$veldrix" -A -U DIR01 <KEYS >/dev/null
}
# (c) the floor: the copy the run writes as its temporary file, the backup
# and the copy back, the last two flushed to disk as the run's COPY does,
# and the delete of the temporary file.
run_floor() {
  cp DIR01 SCRATCH
  dd if=DIR01 of=DIR01.BAK bs=1M conv=fsync status=none
  dd if=SCRATCH of=DIR01 bs=1M conv=fsync status=none
  rm SCRATCH
}

# A run of veldrix must have finished its pass: the backup is the original,
# the temporary file is gone and the FileDir is the cleaned one.
expected=""
check_run() {
  local kind=$1
  if ! cmp -s DIR01.BAK ORIGINAL || [ -e DIR01.TMP ]; then
    echo "run_bench: run ($kind) did not finish its pass" >&2
    exit 1
  fi
  local digest
  digest=$(cksum <DIR01)
  if [ -z "$expected" ]; then
    expected=$digest
  elif [ "$digest" != "$expected" ]; then
    echo "run_bench: run ($kind) wrote another FileDir" >&2
    exit 1
  fi
}

kinds=(terminal redirected floor)
declare -A best
declare -A all
for kind in "${kinds[@]}" terminal_start; do
  best[$kind]=0
  all[$kind]=""
done
# Records `elapsed` as one run of the kind.
record() {
  all[$1]+=" $(awk -v ns="$elapsed" 'BEGIN { printf "%.3f", ns / 1e9 }')"
  if ((best[$1] == 0 || elapsed < best[$1])); then
    best[$1]=$elapsed
  fi
}

echo "== timing, best of $runs"
for ((run = 1; run <= runs; ++run)); do
  for kind in "${kinds[@]}"; do
    restore ORIGINAL
    timed "run_$kind"
    if [ "$kind" = terminal ] && ! grep -q 'Done!' SCREEN; then
      echo "run_bench: run (a) did not end with its totals" >&2
      exit 1
    fi
    if [ "$kind" != floor ]; then
      check_run "$kind"
    fi
    record "$kind"
  done
done

# The fixed cost of a run on each terminal: the same run on an empty
# FileDir.
: >EMPTY
for ((run = 1; run <= runs; ++run)); do
  restore EMPTY
  timed run_terminal
  record terminal_start
done

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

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

cat <<EOF

FileDir: $entries entries, $lines lines, $bytes bytes
Wall time in seconds, best of $runs:
  (a)  veldrix -A -U on a terminal (script)  $(seconds "${best[terminal]}")  $(ratio "${best[terminal]}" "${best[floor]}") x floor (target 1.5)  runs:${all[terminal]}
  (b)  veldrix -A -U, keys from a file       $(seconds "${best[redirected]}")  $(ratio "${best[redirected]}" "${best[floor]}") x floor (target 2)    runs:${all[redirected]}
  (c)  floor: cp, 2 x dd conv=fsync          $(seconds "${best[floor]}")                        runs:${all[floor]}
  start cost, empty FileDir, on the terminal: $(seconds "${best[terminal_start]}")
  lines per second in (b): $(awk -v n="$lines" -v ns="${best[redirected]}" 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
Peak memory of veldrix, max RSS in KiB ($memory_tool):
                  $small_entries entries  $entries entries  difference (target < 1024)
  terminal        $(printf '%12s  %15s  %10s' "$small_terminal" "$large_terminal" $((large_terminal - small_terminal)))
  redirected      $(printf '%12s  %15s  %10s' "$small_redirected" "$large_redirected" $((large_redirected - small_redirected)))
EOF

if [ "${VELDRIX_BENCH_MICRO:-1}" != 0 ]; then
  echo
  echo "== clean_record micro-benchmark"
  "$build/bench/clean_record_bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true
fi
