#!/usr/bin/env bash
# The window in which a password given as the third argument stands in
# /proc/PID/cmdline (docs/performance.md, "The password on the command
# line"), never run by ctest:
#
#   bench/password_window.sh [--runs N] [--before REV]
#
# Builds the tools and bench/password_window.cpp in the release build
# build/bench, then measures vaultpack's window on a quiet machine and with
# as many spinning processes as there are processors. With --before REV,
# does the same for vaultpack built from REV (its tree exported with git
# archive into a temporary directory), so that the two stand side by side
# in one run. For comparison, a program of a few lines that blanks its third
# argument from its pre-initialisation array as the tools do, built three
# ways: against libc alone, against libcrypto and libstdc++ too (the tools'
# libraries), and static: the part of the window that the dynamic loader's
# work on those libraries takes.
# Needs: cmake, ninja, g++, libssl-dev, git.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=400
BEFORE=""
WORK=""
FLOOR=""
trap 'rm -rf ${FLOOR:+"$FLOOR"} ${WORK:+"$WORK"}' EXIT
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS="$2"; shift ;;
    --before) BEFORE="$2"; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
echo "== build (release) in build/bench"
cmake -S "$ROOT" -B "$ROOT/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULTPACK_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$ROOT/build/bench" -j4 --target vaultpack vaultpack_password_window >/dev/null
WINDOW="$ROOT/build/bench/bench/vaultpack_password_window"
programs=("$ROOT/build/bench/src/vaultpack/vaultpack")
if [ -n "$BEFORE" ]; then
  WORK=$(mktemp -d)
  echo "== build of $BEFORE (release) in $WORK"
  git -C "$ROOT" archive "$BEFORE" | tar -x -C "$WORK"
  cmake -S "$WORK" -B "$WORK/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$WORK/build" -j4 --target vaultpack >/dev/null
  programs+=("$WORK/build/src/vaultpack/vaultpack")
fi
FLOOR=$(mktemp -d)
cat >"$FLOOR/blank.c" <<'C'
#include <string.h>
#include <unistd.h>
static void Blank(int argc, char** argv, char** environment) {
  (void)environment;
  if (argc > 3) memset(argv[3], 0, strlen(argv[3]));
}
__attribute__((section(".preinit_array"), used)) static void (*blank)(int, char**, char**) = Blank;
int main(void) { usleep(20000); return 0; }
C
gcc -O2 -o "$FLOOR/libc-only" "$FLOOR/blank.c"
gcc -O2 -o "$FLOOR/with-libcrypto-and-libstdc++" "$FLOOR/blank.c" -Wl,--no-as-needed -lcrypto -lstdc++
gcc -O2 -static -o "$FLOOR/static" "$FLOOR/blank.c"
programs+=("$FLOOR/libc-only" "$FLOOR/with-libcrypto-and-libstdc++" "$FLOOR/static")
processors=$(nproc)
for busy in 0 "$processors"; do
  for program in "${programs[@]}"; do
    echo "$program:"
    "$WINDOW" "$program" "$RUNS" "$busy"
  done
done
