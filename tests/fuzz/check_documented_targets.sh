#!/usr/bin/env bash
# Fails when a fuzz target of tests/fuzz/CMakeLists.txt is missing from
# docs/fuzzing.md: from its table of targets, or from its recorded runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
doc=$root/docs/fuzzing.md
targets=$(sed -n '/^set(VAULTPACK_FUZZ_TARGETS/,/)/p' "$root/tests/fuzz/CMakeLists.txt" |
  sed 's/set(VAULTPACK_FUZZ_TARGETS//; s/)//' | tr -s ' \n' '\n' | sed '/^$/d')
[ -n "$targets" ] || { echo "no fuzz targets found in tests/fuzz/CMakeLists.txt" >&2; exit 1; }
runs=$(sed -n '/^## Runs recorded/,/^## /p' "$doc")
status=0
for target in $targets; do
  if ! grep -q "^| \`$target\` |" "$doc"; then
    echo "docs/fuzzing.md: $target is not in the table of targets" >&2
    status=1
  fi
  if ! grep -q "| \`$target\` |" <<<"$runs"; then
    echo "docs/fuzzing.md: $target has no recorded run" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "docs/fuzzing.md lists every fuzz target with a recorded run"
exit $status
