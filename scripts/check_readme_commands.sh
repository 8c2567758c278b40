#!/usr/bin/env bash
# Runs every shell command in the code blocks of README.md, so that the first
# page cannot drift from what the tree does:
#
#   scripts/check_readme_commands.sh
#
# - `bash scripts/demo.sh` runs for real, from a fresh build folder, once the
#   check has made sure that the demo's packages are installed (so that it
#   installs nothing and needs no network); it must restore its file in both
#   modes and build the two programs alone. Its time is printed.
# - `bash scripts/test.sh` runs this check: it cannot run again inside it.
#   It must be the command that .ci/run runs, and parse.
# - Any other command runs in a scratch folder, in the order of the page, with
#   the demo's programs first on PATH, a key container in a scratch home, and
#   a file report.pdf for the examples to work on.
#
# Every code block must be marked as shell (sh) or plain text (text), so that
# no command escapes the check. The page must start with the two commands.
# Ends with "N passed, N failed" and exits non-zero when anything failed.
set -u -o pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo" || exit 2
# shellcheck source=../tests/support/check_counts.sh
source "$repo/tests/support/check_counts.sh"

demo='bash scripts/demo.sh'
test_command='bash scripts/test.sh'
work=$(mktemp -d "${TMPDIR:-/tmp}/vaultpack-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The code blocks, each into block-N (without the indent of its fence), and
# each block's number, first line and kind into blocks.txt.
awk -v dir="$work" '
  !inside && match($0, /^ *```/) {
    inside = 1; blocks++; indent = RLENGTH - 3
    kind = substr($0, RLENGTH + 1); gsub(/[ \t]/, "", kind)
    file = dir "/block-" blocks; printf "" > file
    print blocks "\t" NR "\t" kind > (dir "/blocks.txt")
    next
  }
  inside && /^ *```[ \t]*$/ { inside = 0; close(file); next }
  inside { line = $0; if (substr(line, 1, indent) ~ /^ *$/) line = substr(line, indent + 1); print line > file }
' README.md
touch "$work/blocks.txt"

# commands_of FILE: its commands, NUL-separated; a line that ends with \, &&,
# || or | goes on into the next.
commands_of() {
  local line command=""
  while IFS= read -r line || [[ -n $line ]]; do
    [[ -z $command && -z ${line//[[:space:]]/} ]] && continue
    command+=${command:+$'\n'}$line
    [[ $line =~ (\\|\&\&|\|\||\|)[[:space:]]*$ ]] && continue
    printf '%s\0' "$command"
    command=""
  done <"$1"
  [[ -z $command ]] || printf '%s\0' "$command"
}
# The command without its comment and the blanks around it.
bare() {
  local text=${1%%#*}
  text=${text%"${text##*[![:space:]]}"}
  echo "${text#"${text%%[![:space:]]*}"}"
}

first_commands=()
if read -r number line kind <"$work/blocks.txt" && [[ $kind == sh && $line -le 3 ]]; then
  while IFS= read -r -d '' command; do
    first_commands+=("$(bare "$command")")
  done < <(commands_of "$work/block-$number")
fi
check "README.md starts with the demo and the test command" \
  test "${first_commands[*]:0:2}" == "$demo $test_command" -a ${#first_commands[@]} == 2

run_demo() {
  local package missing=()
  for package in $(bash scripts/install-deps.sh --programs-only --list); do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  if [[ ${#missing[@]} != 0 ]]; then
    fail "the demo's packages are installed, so that it installs nothing" "missing ${missing[*]}"
    return
  fi
  rm -rf build/demo
  local start=$SECONDS
  if bash -c "$1" >"$work/demo.log" 2>&1; then
    pass "$demo ends with 0 ($((SECONDS - start)) s)"
  else
    cat "$work/demo.log"
    fail "$demo ends with 0"
  fi
  check "  and restores its file in both modes" \
    test "$(grep -cxF '== restored byte for byte' "$work/demo.log")" == 2
  check "  and builds vaultpack and vaultunpack alone, and no test" \
    test -x build/demo/src/vaultpack/vaultpack -a -x build/demo/src/vaultunpack/vaultunpack \
    -a ! -e build/demo/src/vaultkey/vaultkey -a ! -e build/demo/tests
}

check_test_command() {
  check "$test_command is what .ci/run runs" grep -qxF "$test_command" .ci/run
  check "  and parses (it is not run again inside itself)" bash -n scripts/test.sh
}

scratch=$work/scratch
mkdir -m 0700 "$scratch" "$work/home"
head -c 100000 /dev/urandom >"$scratch/report.pdf"
run_in_scratch() {
  if (cd "$scratch" && env -u XDG_DATA_HOME HOME="$work/home" \
    PATH="$repo/build/demo/src/vaultpack:$repo/build/demo/src/vaultunpack:$PATH" \
    bash -euo pipefail -c "$1") >"$work/command.log" 2>&1; then
    pass "$(head -n 1 <<<"$1")"
  else
    cat "$work/command.log"
    fail "$(head -n 1 <<<"$1")"
  fi
}

while read -r number line kind; do
  case $kind in
    text) continue ;;
    sh) ;;
    *)
      fail "the code block at line $line of README.md is marked sh or text" "it is marked '$kind'"
      continue
      ;;
  esac
  while IFS= read -r -d '' command; do
    case $(bare "$command") in
      "$demo") run_demo "$command" ;;
      "$test_command") check_test_command ;;
      *) run_in_scratch "$command" ;;
    esac
  done < <(commands_of "$work/block-$number")
done <"$work/blocks.txt"

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
