#!/usr/bin/env bash
# The benchmarks of docs/performance.md, in one command (never run by ctest):
#
#   bench/run_benchmarks.sh [--slow] [--runs N] [--dir DIR]
#
# 1. configures and builds a release build in build/bench with -DVAULTPACK_BENCH=ON;
# 2. runs the micro-benchmark (our RC4 against OpenSSL's, MD5), interleaved
#    repetitions, and prints the medians and the ratio ours/OpenSSL;
# 3. times both tools in password mode and key-blob mode against
#    `openssl enc -rc4 -nosalt -K <MD5 of the password bytes>` and against
#    `cp` on a 1 KiB and a 1 GiB file in the page cache (DIR, default a
#    directory under /dev/shm), after checking with cmp that the tools'
#    password-mode output equals openssl's and that every round trip restores
#    the source; prints wall time, CPU time (user + system) and peak RSS, and
#    each as a ratio to openssl enc and to cp, all taken in this one run;
# 4. with --slow: a sparse source of 4 GiB + 1000 bytes round-trips through
#    both tools (written under build/bench/slow, on disk; needs ~9 GiB free).
#
# Needs: cmake, ninja, g++, libbenchmark-dev, libssl-dev, hyperfine, /usr/bin/time
# (Debian: time), python3, and OpenSSL's legacy provider for `openssl enc -rc4`.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build/bench"
SLOW=0
RUNS=10
WORK=""
while [ $# -gt 0 ]; do
  case "$1" in
    --slow) SLOW=1 ;;
    --runs) RUNS="$2"; shift ;;
    --dir) WORK="$2"; shift ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

echo "== build (release, -DVAULTPACK_BENCH=ON) in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULTPACK_BENCH=ON >/dev/null
cmake --build "$BUILD" -j4 --target vaultpack vaultunpack vaultpack_micro_bench >/dev/null
PACK="$BUILD/src/vaultpack/vaultpack"
UNPACK="$BUILD/src/vaultunpack/vaultunpack"
MICRO="$BUILD/bench/vaultpack_micro_bench"

echo "== machine"
echo "nproc: $(nproc)"
grep -m1 'model name' /proc/cpuinfo | sed 's/^model name[[:space:]]*: /cpu: /'
grep -m1 -E '^cpu family' /proc/cpuinfo | sed 's/[[:space:]]*:/:/'
grep -m1 -E '^model[[:space:]]' /proc/cpuinfo | sed 's/[[:space:]]*:/:/'
grep -m1 'cpu MHz' /proc/cpuinfo | sed 's/[[:space:]]*:/:/'
echo "kernel: $(uname -r)"
echo "compiler: $(c++ --version | head -1)"
echo "openssl: $(openssl version)"

if [ -z "$WORK" ]; then
  WORK=$(mktemp -d /dev/shm/vaultpack-bench.XXXXXX)
fi
mkdir -p "$WORK"
cleanup() { rm -rf "$WORK"; }
trap cleanup EXIT

echo
echo "== micro-benchmark (medians of 9 interleaved repetitions)"
"$MICRO" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.2 --benchmark_format=json --benchmark_out="$WORK/micro.json" \
  --benchmark_out_format=json >/dev/null 2>"$WORK/micro.err" || { cat "$WORK/micro.err"; exit 1; }
python3 - "$WORK/micro.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
med = {r["run_name"]: r["bytes_per_second"] / 1e6 for r in runs if r.get("aggregate_name") == "median"}
for name in sorted(med):
    print(f"  {name:28s} {med[name]:9.1f} MB/s")
for arg in ("1000", "1048576"):
    for mine in ("Rc4Ours", "Rc4OursPortable"):
        ours = med.get(f"{mine}/{arg}")
        for other in ("Rc4OpenSslEvp", "Rc4OpenSslLowLevel"):
            if ours and med.get(f"{other}/{arg}"):
                print(f"  ratio {mine}/{other} pieces of {arg}: {ours / med[f'{other}/{arg}']:.2f}"
                      + (" (>= 1.00 is the target)" if mine == "Rc4Ours" else ""))
PY

# A key container of its own, so that key-blob mode neither needs nor touches the user's.
export XDG_DATA_HOME="$WORK/xdg"
mkdir -p -m 700 "$XDG_DATA_HOME"
PASSWORD=abc
# MD5 of the password bytes: the first N bytes of the UTF-16LE text (N = its length in characters).
HEXKEY=$(python3 -c "import hashlib,sys; p=sys.argv[1]; print(hashlib.md5(p.encode('utf-16-le')[:len(p)]).hexdigest())" "$PASSWORD")
OPENSSL_ENC=(openssl enc -rc4 -nosalt -K "$HEXKEY" -provider legacy -provider default)

make_source() {  # name bytes
  head -c "$2" /dev/urandom >"$WORK/$1"
}

check_outputs() {  # source
  local src="$WORK/$1"
  rm -f "$WORK/o.pw" "$WORK/o.ssl" "$WORK/o.pwdec" "$WORK/o.kb" "$WORK/o.kbdec"
  "$PACK" "$src" "$WORK/o.pw" "$PASSWORD" >/dev/null
  "${OPENSSL_ENC[@]}" -in "$src" -out "$WORK/o.ssl"
  cmp "$WORK/o.pw" "$WORK/o.ssl"
  "$UNPACK" "$WORK/o.pw" "$WORK/o.pwdec" "$PASSWORD" >/dev/null
  cmp "$src" "$WORK/o.pwdec"
  "$PACK" "$src" "$WORK/o.kb" >/dev/null
  "$UNPACK" "$WORK/o.kb" "$WORK/o.kbdec" >/dev/null
  cmp "$src" "$WORK/o.kbdec"
  echo "  cmp: vaultpack (password) = openssl enc; both tools round-trip in both modes"
  # Inputs for the decrypting runs stay; the rest goes.
  mv "$WORK/o.pw" "$WORK/$1.pw"
  mv "$WORK/o.kb" "$WORK/$1.kb"
  rm -f "$WORK/o.ssl" "$WORK/o.pwdec" "$WORK/o.kbdec"
}

peak_rss_kib() {  # command...: peak RSS in KiB of one run (the output file is removed first)
  rm -f "$WORK/out"
  /usr/bin/time -f '%M' -o "$WORK/rss" "$@" >/dev/null
  cat "$WORK/rss"
}

measure() {  # source runs
  local src="$WORK/$1" runs="$2" out="$WORK/out"
  local names=("vaultpack password" "vaultunpack password" "vaultpack key-blob" "vaultunpack key-blob"
               "openssl enc -rc4" "cp")
  local cmds=("$PACK $src $out $PASSWORD"
              "$UNPACK $src.pw $out $PASSWORD"
              "$PACK $src $out"
              "$UNPACK $src.kb $out"
              "${OPENSSL_ENC[*]} -in $src -out $out"
              "cp $src $out")
  local args=()
  for n in "${!names[@]}"; do args+=(-n "${names[$n]}" "${cmds[$n]}"); done
  hyperfine -N --style none --warmup 2 --runs "$runs" --prepare "rm -f $out" \
    --export-json "$WORK/$1.json" "${args[@]}" >/dev/null
  : >"$WORK/$1.rss"
  for n in "${!names[@]}"; do
    # shellcheck disable=SC2086
    echo "${names[$n]}=$(peak_rss_kib ${cmds[$n]})" >>"$WORK/$1.rss"
  done
  rm -f "$out"
}

report() {  # source label
  python3 - "$WORK/$1.json" "$WORK/$1.rss" "$2" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
rss = dict(line.strip().split("=", 1) for line in open(sys.argv[2]) if "=" in line)
rows = {}
for r in results:
    name = r["command"]
    wall = statistics.median(r["times"])
    cpu = statistics.median([u + s for u, s in zip(r["user"], r["system"])]) if "user" in r and isinstance(r["user"], list) else r["user"] + r["system"]
    rows[name] = (wall, cpu, int(rss[name]))
ssl, cp = rows["openssl enc -rc4"], rows["cp"]
print(f"  {sys.argv[3]}: medians of {len(results[0]['times'])} runs; ratios are to openssl enc -rc4 and to cp, same run")
print(f"  {'command':22s} {'wall ms':>9s} {'cpu ms':>9s} {'rss KiB':>8s} | {'wall/ssl':>8s} {'cpu/ssl':>8s} {'rss/ssl':>8s} | {'wall/cp':>8s} {'cpu/cp':>8s}")
for name, (wall, cpu, kib) in rows.items():
    print(f"  {name:22s} {wall*1e3:9.2f} {cpu*1e3:9.2f} {kib:8d} | {wall/ssl[0]:8.2f} {cpu/ssl[1]:8.2f} {kib/ssl[2]:8.2f} |"
          f" {wall/cp[0]:8.2f} {cpu/cp[1] if cp[1] > 0 else float('nan'):8.2f}")
PY
}

echo
echo "== start-up: a run that opens no file (usage text, exit 1) against openssl's own floor"
hyperfine -N --style none --warmup 5 --runs 200 -i -n "vaultpack (usage)" "$PACK" \
  -n "openssl version" "openssl version" \
  -n "openssl enc -rc4 (no input)" "${OPENSSL_ENC[*]} -in /dev/null -out /dev/null" \
  --export-json "$WORK/startup.json" >/dev/null
python3 - "$WORK/startup.json" <<'PY'
import json, statistics, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"  {r['command']:28s} wall {statistics.median(r['times'])*1e3:7.2f} ms")
PY

echo
echo "== 1 KiB source (start-up included)"
make_source small 1024
check_outputs small
measure small 200
report small "1 KiB"

echo
echo "== 1 MiB source (peak RSS against the 1 GiB source)"
make_source medium $((1 << 20))
check_outputs medium
measure medium 50
report medium "1 MiB"

echo
echo "== 1 GiB source"
make_source large $((1 << 30))
check_outputs large
measure large "$RUNS"
report large "1 GiB"
python3 - "$WORK/medium.rss" "$WORK/large.rss" <<'PY'
import sys
m = dict(l.strip().split("=", 1) for l in open(sys.argv[1]) if "=" in l)
g = dict(l.strip().split("=", 1) for l in open(sys.argv[2]) if "=" in l)
print("  peak RSS, 1 GiB source minus 1 MiB source (target: within 1024 KiB, and at most 8192 KiB):")
for name in m:
    print(f"  {name:22s} {int(g[name]) - int(m[name]):6d} KiB  (1 GiB: {int(g[name])} KiB)")
PY
rm -f "$WORK/large" "$WORK/large.pw" "$WORK/large.kb"

if [ "$SLOW" = 1 ]; then
  echo
  echo "== slow: a sparse source of 4 GiB + 1000 bytes round-trips"
  SLOWDIR="$BUILD/slow"
  rm -rf "$SLOWDIR"; mkdir -p "$SLOWDIR"
  printf 'head of the sparse source' | dd of="$SLOWDIR/sparse" conv=notrunc status=none
  printf 'tail of the sparse source' | dd of="$SLOWDIR/sparse" bs=1 seek=$(((4 << 30) + 975)) conv=notrunc status=none
  ls -ls "$SLOWDIR/sparse" | awk '{print "  source: " $6 " bytes, " $1 " KiB on disk"}'
  "$PACK" "$SLOWDIR/sparse" "$SLOWDIR/enc" "$PASSWORD" >/dev/null
  [ "$(stat -c %s "$SLOWDIR/enc")" = "$(stat -c %s "$SLOWDIR/sparse")" ]
  "$UNPACK" "$SLOWDIR/enc" "$SLOWDIR/dec" "$PASSWORD" >/dev/null
  cmp "$SLOWDIR/sparse" "$SLOWDIR/dec"
  echo "  password mode: round trip of $(stat -c %s "$SLOWDIR/dec") bytes ok"
  rm -f "$SLOWDIR/enc" "$SLOWDIR/dec"
  "$PACK" "$SLOWDIR/sparse" "$SLOWDIR/enc" >/dev/null
  "$UNPACK" "$SLOWDIR/enc" "$SLOWDIR/dec" >/dev/null
  cmp "$SLOWDIR/sparse" "$SLOWDIR/dec"
  echo "  key-blob mode: round trip of $(stat -c %s "$SLOWDIR/dec") bytes ok"
  rm -rf "$SLOWDIR"
fi
