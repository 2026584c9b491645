#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang++) and runs each for
# SECONDS seconds, starting from a copy of its seed corpus, so the repo is
# never written. Fails when a target finds a crash or a broken property;
# the reproducer is then kept and its path printed.
#
#   tests/fuzz/run_fuzzers.sh [SECONDS] [TARGET...]
#   tests/fuzz/run_fuzzers.sh --targets    (names every target, one a line)
#
# SECONDS defaults to 60; TARGET defaults to every target.
set -euo pipefail
cd "$(dirname "$0")/../.."

all_targets=(fuzz_read_line fuzz_clean_record fuzz_text_value fuzz_command_line
  fuzz_text_list fuzz_dir_lst fuzz_pcboard_dat fuzz_cnames fuzz_unified_diff)
if [ "${1:-}" = "--targets" ]; then
  printf '%s\n' "${all_targets[@]}"
  exit 0
fi
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=("${all_targets[@]}")
fi

# The longest input each target is given: enough for a few FileDir lines,
# a number with some noise around it, a command line and then some, a list
# of some dozens of records, or a board of a few conferences.
max_len() {
  case "$1" in
    fuzz_read_line | fuzz_clean_record | fuzz_text_list) echo 8192 ;;
    fuzz_text_value) echo 256 ;;
    fuzz_command_line) echo 512 ;;
    fuzz_dir_lst | fuzz_pcboard_dat | fuzz_unified_diff) echo 4096 ;;
    fuzz_cnames) echo 6000 ;;
  esac
}

build=build-fuzz
# Warnings are policed by the g++ builds; clang may warn differently, and a
# fuzz run should not fail on that.
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDRIX_FUZZ=ON -DVELDRIX_TESTS=OFF \
  -DVELDRIX_WERROR=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

scratch=$(mktemp -d /tmp/vfz.XXXXXX)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for target in "${targets[@]}"; do
  work="$scratch/$target"
  mkdir -p "$work/corpus" "$work/tmp"
  cp tests/fuzz/corpus/"$target"/* "$work/corpus/"
  log="$work/log"
  echo "== $target, ${seconds} s"
  status=0
  TMPDIR="$work/tmp" "$build/tests/fuzz/$target" \
    -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="tests/fuzz/$target.dict" -artifact_prefix="$work/" \
    "$work/corpus" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    tail -n 60 "$log"
    echo "!! $target failed (exit $status); log and reproducer in $work/" >&2
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null >&2 || true
    continue
  fi
  # The last status line has the coverage reached; the final stats the
  # number of runs and their rate.
  grep -E '^#[0-9]+' "$log" | tail -n 1
  grep -E 'stat::(number_of_executed_units|average_exec_per_sec)' "$log"
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets failed: ${failed[*]} (see $scratch)" >&2
  exit 1
fi
rm -rf "$scratch"
