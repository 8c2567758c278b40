#!/usr/bin/env bash
# The key derivation of a backup under a passphrase against `openssl kdf`
# (docs/performance.md, "Deriving a backup's key"), never run by ctest:
#
#   bench/passphrase_derivation.sh [--runs N]
#
# Builds bench/passphrase_derivation.cpp in the release build build/bench: one
# PBKDF2 over HMAC-SHA-256 with the count that vaultkey export --encrypt
# writes, a 16-byte salt and a 32-byte key, through the Linux back end's
# BCryptDeriveKeyPBKDF2. Checks that it derives the key that `openssl kdf`
# derives from the same passphrase, salt and count, then times both whole
# programs in interleaved rounds (bench/time_interleaved.py) and prints the
# medians of wall and CPU time and their ratio, ours over openssl's.
# Needs: cmake, ninja, g++, libssl-dev, openssl, python3.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=40
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS="$2"; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
echo "== build (release) in build/bench"
cmake -S "$ROOT" -B "$ROOT/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULTPACK_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$ROOT/build/bench" -j4 --target vaultpack_passphrase_derivation >/dev/null
DERIVE="$ROOT/build/bench/bench/vaultpack_passphrase_derivation"
OPENSSL=$(command -v openssl)
COUNT=$("$DERIVE" --count)
PASSPHRASE=benchmark-passphrase
SALT=000102030405060708090a0b0c0d0e0f
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

ours=$("$DERIVE" "$PASSPHRASE" "$SALT" "$COUNT")
theirs=$("$OPENSSL" kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt "pass:$PASSPHRASE" \
  -kdfopt "hexsalt:$SALT" -kdfopt "iter:$COUNT" PBKDF2)
if [ "$ours" != "$theirs" ]; then
  echo "the derivations differ: ours $ours, openssl's $theirs" >&2
  exit 1
fi
echo "== PBKDF2-HMAC-SHA-256, $COUNT iterations, 16-byte salt, 32-byte key: the same key ($ours)"
printf 'ours\t%s %s %s %s\nopenssl kdf\t%s kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:%s -kdfopt hexsalt:%s -kdfopt iter:%s PBKDF2\n' \
  "$DERIVE" "$PASSPHRASE" "$SALT" "$COUNT" "$OPENSSL" "$PASSPHRASE" "$SALT" "$COUNT" >"$WORK/commands"
python3 "$ROOT/bench/time_interleaved.py" "$WORK/times.json" "$RUNS" 3 "$WORK/none" <"$WORK/commands"
python3 - "$WORK/times.json" <<'PY'
import json, statistics, sys
times = json.load(open(sys.argv[1]))
def figures(name):
    wall, cpu = times[name]["wall"], times[name]["cpu"]
    quartiles = statistics.quantiles(wall, n=4)
    return statistics.median(wall), statistics.median(cpu), quartiles[2] - quartiles[0]
ours, theirs = figures("ours"), figures("openssl kdf")
for name, (wall, cpu, spread) in (("ours", ours), ("openssl kdf", theirs)):
    print(f"{name}: {wall*1000:.1f} ms (cpu {cpu*1000:.1f}, interquartile range {spread*1000:.1f} ms)")
print(f"wall ratio {ours[0]/theirs[0]:.2f}, cpu ratio {ours[1]/theirs[1]:.2f} (ours / openssl kdf, "
      f"{len(times['ours']['wall'])} runs each)")
PY
