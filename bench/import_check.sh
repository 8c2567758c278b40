#!/usr/bin/env bash
# The time of `vaultkey import` against `openssl pkey -check` on the same key
# file (docs/performance.md, "Importing a pair"), never run by ctest:
#
#   bench/import_check.sh [--runs N] [--bits "2048 4096 ..."] [--vaultkey PROGRAM]
#
# Builds vaultkey in the release build build/bench (unless --vaultkey names
# a program), makes one RSA pair of each size with openssl, and times, in
# interleaved rounds (bench/time_interleaved.py), a whole import of the file
# into an empty container (the check of its numbers, the trial of the pair,
# storing it and its fingerprint) beside `openssl pkey -check -noout -in`
# on the same file. Prints the medians of wall and CPU time and their ratio.
# Needs: cmake, ninja, g++, libssl-dev, openssl, python3.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=40
BITS="2048 4096 8192"
VAULTKEY=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS="$2"; shift ;;
    --bits) BITS="$2"; shift ;;
    --vaultkey) VAULTKEY="$2"; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$VAULTKEY" ]; then
  echo "== build (release) in build/bench"
  cmake -S "$ROOT" -B "$ROOT/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULTPACK_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$ROOT/build/bench" -j4 --target vaultkey >/dev/null
  VAULTKEY="$ROOT/build/bench/src/vaultkey/vaultkey"
fi
OPENSSL=$(command -v openssl)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 0700 "$WORK/data"
export XDG_DATA_HOME="$WORK/data"

for bits in $BITS; do
  openssl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:$bits" -out "$WORK/pair$bits.pem" 2>/dev/null
  # The container stays; the key file that each import stores is removed
  # before the next run.
  rm -rf "$XDG_DATA_HOME/vaultpack"
  "$VAULTKEY" import "$WORK/pair$bits.pem" >/dev/null
  printf 'vaultkey import\t%s import %s\nopenssl pkey -check\t%s pkey -check -noout -in %s\n' \
    "$VAULTKEY" "$WORK/pair$bits.pem" "$OPENSSL" "$WORK/pair$bits.pem" >"$WORK/commands"
  python3 "$ROOT/bench/time_interleaved.py" "$WORK/times$bits.json" "$RUNS" 3 \
    "$XDG_DATA_HOME/vaultpack/exchange-key.pem" <"$WORK/commands"
  python3 - "$WORK/times$bits.json" "$bits" <<'PY'
import json, statistics, sys
times = json.load(open(sys.argv[1]))
def median(name, kind):
    return statistics.median(times[name][kind])
rows = {name: (median(name, "wall"), median(name, "cpu")) for name in times}
ours, theirs = rows["vaultkey import"], rows["openssl pkey -check"]
print(f"RSA {sys.argv[2]}: vaultkey import {ours[0]*1000:.1f} ms (cpu {ours[1]*1000:.1f}), "
      f"openssl pkey -check {theirs[0]*1000:.1f} ms (cpu {theirs[1]*1000:.1f}), "
      f"wall ratio {ours[0]/theirs[0]:.2f}, cpu ratio {ours[1]/theirs[1]:.2f}")
PY
done
