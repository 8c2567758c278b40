#!/usr/bin/env bash
# Runs every test, in stages that each catch what no other does
# (docs/testing.md says what each one is for):
#
#   readme      the commands of README.md: the demo run, the test command
#               checked against .ci/run
#   formatting, and the fuzz targets' record in docs/fuzzing.md
#   sanitizers  clang, AddressSanitizer and UndefinedBehaviorSanitizer, the
#               portable RC4: the whole table, and the fuzz targets' seeds and
#               past findings replayed
#   release     GCC -O3, what ships: valgrind, the RC4 assembly, the clearing
#               of secrets, the end-to-end table
#   threads     ThreadSanitizer over the tests that start a thread
#   windows     the mingw build, its tests and its installer under Wine
#   packages    the Debian package (lintian, autopkgtest, install, removal),
#               the plain install, the .zip
#   clang-tidy  over the sanitizer build's compile database, run at the
#               lowest priority beside every stage after the sanitizer build
#
# Longer fuzzing is a command of its own: tests/fuzz/run_fuzzers.sh SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --with-windows --with-packaging

# VAULTPACK_JOBS sets the parallelism, for a machine shared with others.
jobs=${VAULTPACK_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8

# stage NAME: ends the stage before (with its time) and starts this one.
started=$SECONDS
stage_started=
stage() {
  [ -z "$stage_started" ] || echo "   ($((SECONDS - stage_started)) s)"
  stage_started=$SECONDS
  echo "== $1"
}

# build_and_test PRESET [CTEST-ARGUMENTS...]
build_and_test() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs" "$@"
}

stage "the commands of README.md"
CMAKE_BUILD_PARALLEL_LEVEL=$jobs bash scripts/check_readme_commands.sh

stage "formatting, and the fuzz targets in docs/fuzzing.md"
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror
bash tests/fuzz/check_documented_targets.sh

stage "sanitizers: the whole table under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
# clang-tidy runs from here on beside the other stages, over the sanitizer
# build's compile database, which holds every C++ source of the Linux build
# (the assembly is not analysed, nor the Windows back end, which needs the
# platform's headers). At the lowest priority it takes only the time that the
# stages leave, while their tests wait on processes, terminals and Wine. It
# gets a process group of its own (job control, on only for its start), so
# that it can be given the normal priority back at the end, when on a busy
# machine it may have had almost none; not a session of its own, which the
# kernel's autogroups would schedule as the command's equal, nice or not.
set -m
nice -n 19 run-clang-tidy-14 -p build/asan -j "$jobs" -quiet '\.cpp$' </dev/null >build/asan/clang-tidy.log 2>&1 &
tidy=$!
set +m
# With TMPDIR set, as many users have it: Wine keeps its server's socket
# under it, and every run must still reach the suite's one server.
wine_tmpdir=$(mktemp -d)
# Under set -e a failing command in the trap would end the script with its
# status: the tidy run is usually reaped already, so its kill may fail.
trap 'kill -- -"$tidy" 2>/dev/null || true; rm -rf "$wine_tmpdir" || true' EXIT
ctest --preset asan -j"$jobs"

stage "release: what ships (valgrind, the RC4 assembly, secrets, the end-to-end table)"
build_and_test release --label-regex '^shipped$'

stage "threads: the tests that start a thread, under ThreadSanitizer"
build_and_test tsan --label-regex '^threads$'

stage "the Windows build, its tests and its installer under Wine"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j"$jobs"
TMPDIR=$wine_tmpdir bash tests/wine/run_wine_tests.sh --linux-build build/release --mingw-build build/mingw
TMPDIR=$wine_tmpdir bash packaging/check_msi.sh --mingw-build build/mingw

# The package is built without its tests: the same sources' tests ran above.
stage "the packages: the Debian package (lintian, autopkgtest, install and removal), the plain install, the .zip"
JOBS=$jobs bash packaging/check_packages.sh --nocheck --mingw-build build/mingw

stage "clang-tidy, begun after the sanitizer build"
# Raising a priority back takes root; without it the rest runs as it is.
renice -n "$(nice)" -g "$tidy" >/dev/null 2>&1 || true
if ! wait "$tidy"; then
  grep -E '(warning|error):' build/asan/clang-tidy.log || tail -20 build/asan/clang-tidy.log
  exit 1
fi

stage "done"
echo "   every stage passed in $((SECONDS - started)) s"
