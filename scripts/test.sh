#!/usr/bin/env bash
# Runs every test: formatting, clang-tidy, the fuzz targets' record in
# docs/fuzzing.md, the Linux build with warnings as errors and its
# tests (fault injection and valgrind among them), the same under
# AddressSanitizer and UndefinedBehaviorSanitizer, the same under
# ThreadSanitizer (the file layer's I/O threads), the release build and its
# tests (GCC's -O3 warnings), a short run of each fuzz target, the Windows
# build under Wine, and the packages (the Debian package built from source,
# under lintian and autopkgtest, installed and removed; the plain install;
# the .zip).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --with-windows --with-packaging

# VAULTPACK_JOBS sets the parallelism, for a machine shared with others.
jobs=${VAULTPACK_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8

echo "== formatting"
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror

echo "== clang-tidy"
# Over the compile database of a clang build with the fuzz targets, so that
# every C++ source of the Linux build is in it and rc4.cpp's GCC-only flags
# are not; the assembly is left out, and the Windows back end, which needs
# the platform's headers, is not analysed here. At most 4 jobs.
cmake -S . -B build/tidy -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
  -DVAULTPACK_FUZZ=ON >/dev/null
tidy_jobs=$jobs
[ "$tidy_jobs" -gt 4 ] && tidy_jobs=4
if ! run-clang-tidy-14 -p build/tidy -j "$tidy_jobs" -quiet '\.cpp$' >build/tidy/clang-tidy.log 2>&1; then
  grep -E '(warning|error):' build/tidy/clang-tidy.log || tail -20 build/tidy/clang-tidy.log
  exit 1
fi

echo "== the fuzz targets in docs/fuzzing.md"
bash tests/fuzz/check_documented_targets.sh

for preset in dev asan tsan; do
  echo "== build and test: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done

# GCC at -O3 warns of things that the debug build never shows; valgrind's
# run is the dev build's.
echo "== build and test: release"
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs" --exclude-regex '^faults\.valgrind$'

echo "== the Windows build, and its tests under Wine"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j"$jobs"
# With TMPDIR set, as many users have it: Wine keeps its server's socket
# under it, and every run must still reach the suite's one server.
wine_tmpdir=$(mktemp -d)
trap 'rm -rf "$wine_tmpdir"' EXIT
TMPDIR=$wine_tmpdir bash tests/wine/run_wine_tests.sh --linux-build build/dev --mingw-build build/mingw

echo "== the packages: the Debian package (lintian, autopkgtest, install and removal), the plain install, the .zip"
JOBS=$jobs bash packaging/check_packages.sh --mingw-build build/mingw

echo "== a short run of each fuzz target"
JOBS=$jobs bash tests/fuzz/run_fuzzers.sh 20 build/fuzz
