#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given time:
#   tests/fuzz/run_fuzzers.sh SECONDS [BUILD-DIRECTORY]
# TARGETS="a b" runs only those targets, one after the other.
# Each target starts from the seed corpus (real files made by our own
# vaultpack) and keeps what it learns in BUILD-DIRECTORY/fuzz-corpus/TARGET;
# a crash leaves its input in BUILD-DIRECTORY/fuzz-findings/TARGET and makes
# the script fail.
set -euo pipefail
seconds=${1:?usage: run_fuzzers.sh SECONDS [BUILD-DIRECTORY]}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build/fuzz}

# The targets as tests/fuzz/CMakeLists.txt lists them.
all_targets=$(sed -n '/^set(VAULTPACK_FUZZ_TARGETS/,/)/p' "$root/tests/fuzz/CMakeLists.txt" |
  sed 's/set(VAULTPACK_FUZZ_TARGETS//; s/)//')
read -r -a targets <<< "$(echo ${TARGETS:-$all_targets})"

(cd "$root" && cmake --preset fuzz -B "$build") > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "${JOBS:-2}" --target "${targets[@]}" vaultpack_fuzz_corpus

status=0
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  findings=$build/fuzz-findings/$target
  mkdir -p "$corpus" "$findings"
  # Names and passwords need no 8 KiB to reach every path of the text code.
  max_len=8192
  [ "$target" = utf_text_fuzzer ] && max_len=1024
  echo "== $target for $seconds s"
  if ! "$build/tests/fuzz/$target" -max_total_time="$seconds" -close_fd_mask=3 -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix="$findings/" \
      "$corpus" "$build/tests/fuzz/corpus/$target" "$root/tests/fuzz/regressions/$target" \
      2> "$build/fuzz-$target.log"; then
    status=1
    echo "$target found a fault; the input is in $findings"
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|^#[0-9]+.*(DONE|INITED)' \
    "$build/fuzz-$target.log" || true
done
exit $status
