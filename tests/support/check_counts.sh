# The counting checks of the shell test scripts, sourced by them: pass and
# fail print a line each and count it; check runs a command as one check.
# The script ends with "N passed, N failed".
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1${2:+: $2}"; }
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
