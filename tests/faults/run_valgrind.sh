#!/usr/bin/env bash
# Runs both tools in both modes under valgrind's memcheck: every run must end
# with its usual exit status and without a memory error or a definite or
# indirect leak.
#   tests/faults/run_valgrind.sh [BUILD-DIRECTORY]   (a build without sanitizers)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/faults}
vaultpack=$build/src/vaultpack/vaultpack
vaultunpack=$build/src/vaultunpack/vaultunpack
for tool in "$vaultpack" "$vaultunpack"; do
  [[ -x $tool ]] || { echo "no $tool: build first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home LANG=C.UTF-8
unset XDG_DATA_HOME
cd "$work"
head -c 2500 /dev/urandom > plain.bin
head -c 1000 /dev/urandom > thousand.bin
# Large enough for the files' I/O threads.
head -c $((3 << 20)) /dev/urandom > large.bin

passed=0
failed=0
# check NAME EXPECTED-STATUS TOOL ARGUMENTS...
check() {
  local name=$1 expected=$2
  shift 2
  valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --error-exitcode=99 --log-file="$work/$name.valgrind" "$@" < /dev/null > "$work/$name.out" 2>&1
  local status=$?
  local summary
  summary=$(grep -E 'ERROR SUMMARY|definitely lost|indirectly lost' "$work/$name.valgrind" |
    sed 's/^==[0-9]*== *//' | tr '\n' ';')
  if [[ $status == "$expected" ]]; then
    passed=$((passed + 1))
    echo "ok   $name (status $status) $summary"
  else
    failed=$((failed + 1))
    echo "FAIL $name: status $status, wanted $expected"
    cat "$work/$name.valgrind"
  fi
}

check pack-first-run-makes-the-pair 0 "$vaultpack" plain.bin kb.bin
check pack-key-blob 0 "$vaultpack" thousand.bin kb1000.bin ""
check unpack-key-blob 0 "$vaultunpack" kb.bin kb.restored
check pack-password 0 "$vaultpack" plain.bin pw.bin "pass word"
check unpack-password 0 "$vaultunpack" pw.bin pw.restored "pass word"
check pack-password-large 0 "$vaultpack" large.bin large.pw "pass word"
check unpack-password-large 0 "$vaultunpack" large.pw large.restored "pass word"
check unpack-password-file-without-password 3 "$vaultunpack" pw.bin pw.nopassword
check unpack-key-blob-file-with-password 0 "$vaultunpack" kb.bin kb.withpassword "pass word"
check pack-destination-not-empty 2 "$vaultpack" plain.bin pw.bin "pass word"
check pack-destination-is-a-folder 3 "$vaultpack" plain.bin "$work" "pass word"
check usage 1 "$vaultpack" plain.bin

for pair in "plain.bin kb.restored" "plain.bin pw.restored" "large.bin large.restored" \
  "thousand.bin kb1000.bin"; do
  read -r original copy <<< "$pair"
  if [[ $copy == kb1000.bin ]]; then
    "$vaultunpack" kb1000.bin kb1000.restored > /dev/null && copy=kb1000.restored
  fi
  if cmp -s "$original" "$copy"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $copy does not restore $original"
  fi
done

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
