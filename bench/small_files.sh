#!/usr/bin/env bash
# Many small files, one run each (docs/performance.md, "Many small files"),
# never run by ctest:
#
#   bench/small_files.sh [--rounds N] [--files N] [--bytes N] [--tools DIR]
#                        [--baseline DIR] [--dir DIR]
#
# Builds vaultpack and vaultunpack in the release build build/bench (unless
# --tools names a folder that holds both), makes N files of random bytes
# (300 of 4096 bytes unless told otherwise) in a folder under /dev/shm, and
# protects them with each tool in each mode, one process per file in a shell
# loop (bench/file_loop.sh), beside the same loop running
# `openssl enc -rc4 -nosalt -K <MD5 of the password bytes>` over the same
# files and the loop running /bin/true (the loop's own floor: the shell's
# fork and exec). --baseline DIR times the vaultpack and vaultunpack of
# another build beside them too (" before" in the table), so that a change
# is measured against its starting point in the same rounds.
#
# Each round runs every loop once, in an order shuffled afresh
# (bench/time_interleaved.py). The table gives each loop's median wall and
# CPU time per file, and the median of its per-round ratio to openssl's
# loop with the interquartile range of those ratios; the peak RSS comes from
# one more run of each command on one file under /usr/bin/time.
# Needs: cmake, ninja, g++, libssl-dev, openssl with its legacy provider,
# python3, /usr/bin/time (Debian: time).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ROUNDS=15
FILES=300
BYTES=4096
TOOLS=""
BASELINE=""
WORK=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) ROUNDS="$2"; shift ;;
    --files) FILES="$2"; shift ;;
    --bytes) BYTES="$2"; shift ;;
    --tools) TOOLS="$2"; shift ;;
    --baseline) BASELINE="$2"; shift ;;
    --dir) WORK="$2"; shift ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$TOOLS" ]; then
  echo "== build (release) in build/bench"
  cmake -S "$ROOT" -B "$ROOT/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULTPACK_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$ROOT/build/bench" -j4 --target vaultpack vaultunpack >/dev/null
  mkdir -p "$ROOT/build/bench/tools"
  ln -sf ../src/vaultpack/vaultpack ../src/vaultunpack/vaultunpack "$ROOT/build/bench/tools/"
  TOOLS="$ROOT/build/bench/tools"
fi
if [ -z "$WORK" ]; then
  WORK=$(mktemp -d /dev/shm/vaultpack-small.XXXXXX)
fi
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
LOOP="$ROOT/bench/file_loop.sh"

# A key container of its own, so that key-blob mode neither needs nor touches the user's.
export XDG_DATA_HOME="$WORK/xdg"
mkdir -p -m 700 "$XDG_DATA_HOME"
PASSWORD=abc
HEXKEY=$(python3 -c "import hashlib,sys; p=sys.argv[1]; print(hashlib.md5(p.encode('utf-16-le')[:len(p)]).hexdigest())" "$PASSWORD")
OPENSSL=(openssl enc -rc4 -nosalt -K "$HEXKEY" -provider legacy -provider default)

echo "== $FILES files of $BYTES bytes in $WORK"
mkdir "$WORK/plain" "$WORK/pw" "$WORK/kb"
for n in $(seq -w 1 "$FILES"); do
  head -c "$BYTES" /dev/urandom >"$WORK/plain/f$n"
done
bash "$LOOP" "$WORK/plain" "$WORK/pw" tool "$TOOLS/vaultpack" "$PASSWORD" >/dev/null
bash "$LOOP" "$WORK/plain" "$WORK/kb" tool "$TOOLS/vaultpack" >/dev/null
first=$(ls "$WORK/plain" | head -1)
"${OPENSSL[@]}" -in "$WORK/plain/$first" -out "$WORK/check.ssl"
cmp "$WORK/pw/$first" "$WORK/check.ssl"
for build in "$TOOLS" ${BASELINE:+"$BASELINE"}; do
  for mode in pw kb; do
    rm -f "$WORK/check"
    if [ "$mode" = pw ]; then
      "$build/vaultunpack" "$WORK/$mode/$first" "$WORK/check" "$PASSWORD" >/dev/null
    else
      "$build/vaultunpack" "$WORK/$mode/$first" "$WORK/check" >/dev/null
    fi
    cmp "$WORK/plain/$first" "$WORK/check"
  done
done
echo "  cmp: vaultpack (password) = openssl enc; vaultunpack restores both modes"

commands() {  # name prefix, tools folder
  printf '%s\t%s\n' \
    "vaultpack password$1" "bash $LOOP $WORK/plain $WORK/out/ tool $2/vaultpack $PASSWORD" \
    "vaultunpack password$1" "bash $LOOP $WORK/pw $WORK/out/ tool $2/vaultunpack $PASSWORD" \
    "vaultpack key-blob$1" "bash $LOOP $WORK/plain $WORK/out/ tool $2/vaultpack" \
    "vaultunpack key-blob$1" "bash $LOOP $WORK/kb $WORK/out/ tool $2/vaultunpack"
}
{
  commands "" "$TOOLS"
  if [ -n "$BASELINE" ]; then
    commands " before" "$BASELINE"
  fi
  printf '%s\t%s\n' "openssl enc -rc4" "bash $LOOP $WORK/plain $WORK/out/ openssl ${OPENSSL[*]}" \
    "loop floor (/bin/true)" "bash $LOOP $WORK/plain $WORK/out/ none /bin/true"
} >"$WORK/commands"
echo "== $ROUNDS interleaved rounds of every loop"
python3 "$ROOT/bench/time_interleaved.py" "$WORK/times.json" "$ROUNDS" 1 "$WORK/out/" <"$WORK/commands"

# Peak RSS of one run on one file.
peak_rss() {  # command...
  rm -f "$WORK/one"
  /usr/bin/time -f '%M' -o "$WORK/rss" "$@" >/dev/null
  cat "$WORK/rss"
}
{
  for build in "" ${BASELINE:+" before"}; do
    tools=$TOOLS
    [ "$build" = " before" ] && tools=$BASELINE
    echo "vaultpack password$build=$(peak_rss "$tools/vaultpack" "$WORK/plain/$first" "$WORK/one" "$PASSWORD")"
    echo "vaultunpack password$build=$(peak_rss "$tools/vaultunpack" "$WORK/pw/$first" "$WORK/one" "$PASSWORD")"
    echo "vaultpack key-blob$build=$(peak_rss "$tools/vaultpack" "$WORK/plain/$first" "$WORK/one")"
    echo "vaultunpack key-blob$build=$(peak_rss "$tools/vaultunpack" "$WORK/kb/$first" "$WORK/one")"
  done
  echo "openssl enc -rc4=$(peak_rss "${OPENSSL[@]}" -in "$WORK/plain/$first" -out "$WORK/one")"
  echo "loop floor (/bin/true)=$(peak_rss /bin/true)"
} >"$WORK/rss.txt"

python3 - "$WORK/times.json" "$WORK/rss.txt" "$FILES" <<'PY'
import json, statistics, sys
times = json.load(open(sys.argv[1]))
rss = dict(line.strip().split("=", 1) for line in open(sys.argv[2]) if "=" in line)
files = int(sys.argv[3])
ssl = times["openssl enc -rc4"]
rounds = len(ssl["wall"])
print(f"  medians of {rounds} rounds, per file (a loop's time / {files}); ratio: the loop's wall time over"
      " openssl's in the same round, median and interquartile range over the rounds")
print(f"  {'loop':28s} {'wall ms':>8s} {'cpu ms':>8s} {'rss KiB':>8s} | {'wall/ssl':>8s} {'IQR':>11s} {'cpu/ssl':>8s}")
for name, r in times.items():
    ratios = [w / s for w, s in zip(r["wall"], ssl["wall"])]
    cpu_ratios = [c / s for c, s in zip(r["cpu"], ssl["cpu"])]
    q = statistics.quantiles(ratios, n=4) if len(ratios) >= 2 else [ratios[0]] * 3
    print(f"  {name:28s} {statistics.median(r['wall']) / files * 1e3:8.3f} {statistics.median(r['cpu']) / files * 1e3:8.3f}"
          f" {int(rss[name]):8d} | {statistics.median(ratios):8.2f} {q[0]:5.2f}-{q[2]:5.2f} {statistics.median(cpu_ratios):8.2f}")
PY
