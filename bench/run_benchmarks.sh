#!/usr/bin/env bash
# The benchmarks of docs/performance.md, in one command (never run by ctest):
#
#   bench/run_benchmarks.sh [--slow] [--sweep] [--runs N] [--dir DIR]
#                           [--flush-only] [--disk-dir DIR]
#
# 1. configures and builds the release build with -DVAULTPACK_BENCH=ON in
#    build/bench: the tools as shipped, and beside them the benchmark's
#    variants of both (bench/vaultpack_io_variant, vaultunpack_io_variant),
#    the same code with the file layer's I/O thread policy of
#    bench/io_thread_policy_for_bench.cpp, which without
#    VAULTPACK_BENCH_IO_THREADS is the single-threaded layer ("1T"), so that
#    both are timed side by side in one run;
# 2. runs the micro-benchmark (our RC4 against OpenSSL's, MD5), interleaved
#    repetitions, and prints the medians and the ratio ours/OpenSSL;
# 3. times both tools of both builds in password mode and key-blob mode
#    against `openssl enc -rc4 -nosalt -K <MD5 of the password bytes>` and
#    against `cp` on a 1 KiB, a 1 MiB, a 512 MiB and a 1 GiB file in the page
#    cache (DIR, default a directory under /dev/shm), after checking with cmp
#    that the tools' password-mode output equals openssl's and that every
#    round trip restores the source; prints wall time, CPU time (user +
#    system, all threads) and peak RSS, and each as a ratio to openssl enc,
#    to the same tool of the single-threaded build and to cp, all taken in
#    this one run;
# 4. with --sweep: the variants with VAULTPACK_BENCH_IO_THREADS=0, whose
#    handles take their threads from the first byte on, timed against the
#    shipped tools and the single-threaded layer on sources of 1 to 16 MiB,
#    the figures behind the 2 MiB threshold;
# 5. with --slow: a sparse source of 4 GiB + 1000 bytes round-trips through
#    both tools (written under build/bench/slow, on disk; needs ~9 GiB free);
# 6. streams: 300 MiB through both tools in a pipeline of pipes
#    (cat | vaultpack /dev/stdin /dev/stdout | vaultunpack ... | cmp) against
#    the same through files, and each tool from a pipe into a pipe against
#    the same from a file into a file, in interleaved rounds, with each
#    tool's peak RSS (bench/stream_throughput.py, on the threaded build);
# 7. the flush before a success: FlushFileBuffers timed on its own after
#    writing 1 MiB, 64 MiB and 1 GiB through the file layer, in a folder on
#    disk (--disk-dir, default build/bench/flush; refused on tmpfs) and, for
#    comparison, under /dev/shm; then vaultpack's whole run in password mode
#    on the same disk beside `dd conv=fsync`, a copy that flushes as well.
#    --flush-only runs this step alone (needs ~2 GiB free on that disk).
#
# Needs: cmake, ninja, g++, libbenchmark-dev, libssl-dev, hyperfine, /usr/bin/time
# (Debian: time), python3, and OpenSSL's legacy provider for `openssl enc -rc4`.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build/bench"
SLOW=0
SWEEP=0
RUNS=10
WORK=""
FLUSH_ONLY=0
DISK_DIR="$BUILD/flush"
while [ $# -gt 0 ]; do
  case "$1" in
    --slow) SLOW=1 ;;
    --flush-only) FLUSH_ONLY=1 ;;
    --disk-dir) DISK_DIR="$2"; shift ;;
    --sweep) SWEEP=1 ;;
    --runs) RUNS="$2"; shift ;;
    --dir) WORK="$2"; shift ;;
    -h|--help) sed -n '2,40p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

build() {  # directory, cache options...
  local directory=$1
  shift
  echo "== build (release, -DVAULTPACK_BENCH=ON $*) in $directory"
  cmake -S "$ROOT" -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULTPACK_BENCH=ON \
    -DBUILD_TESTING=OFF "$@" >/dev/null
  cmake --build "$directory" -j4 --target vaultpack vaultunpack vaultpack_micro_bench \
    vaultpack_flush_bench vaultpack_io_variant vaultunpack_io_variant >/dev/null
}
build "$BUILD"
PACK="$BUILD/src/vaultpack/vaultpack"
UNPACK="$BUILD/src/vaultunpack/vaultunpack"
# The variants read VAULTPACK_BENCH_IO_THREADS; unset here, they are the
# single-threaded layer.
unset VAULTPACK_BENCH_IO_THREADS
PACK1="$BUILD/bench/vaultpack_io_variant"
UNPACK1="$BUILD/bench/vaultunpack_io_variant"
MICRO="$BUILD/bench/vaultpack_micro_bench"
FLUSH="$BUILD/bench/vaultpack_flush_bench"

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
cleanup() { rm -rf "$WORK" "$DISK_DIR"; }
trap cleanup EXIT

flush_cost() {
  mkdir -p "$DISK_DIR"
  local type
  type=$(stat -f -c %T "$DISK_DIR")
  echo
  echo "== the flush before a success: $DISK_DIR ($type, $(df --output=source "$DISK_DIR" | tail -1))"
  if [ "$type" = tmpfs ]; then
    echo "  $DISK_DIR is on tmpfs, where a flush costs nothing: give --disk-dir a folder on a disk" >&2
    exit 1
  fi
  local sizes=($((1 << 20)) $((64 << 20)) $((1 << 30)))
  echo "  FlushFileBuffers alone after writing in 1000-byte pieces, medians of 7 interleaved rounds, on disk:"
  "$FLUSH" "$DISK_DIR" 7 "${sizes[@]}"
  echo "  the same under /dev/shm (tmpfs), where the other figures of this script are taken:"
  "$FLUSH" "$WORK" 7 "${sizes[@]}"
  echo "  vaultpack with a password and a copy that flushes too (dd conv=fsync), whole runs on disk, medians of 5 interleaved rounds:"
  for size in "${sizes[@]}"; do
    head -c "$size" /dev/urandom >"$DISK_DIR/source.$size"
    printf '%s\t%s\n' "vaultpack $size bytes" "$PACK $DISK_DIR/source.$size $DISK_DIR/out abc" \
      "dd conv=fsync $size bytes" "dd if=$DISK_DIR/source.$size of=$DISK_DIR/out bs=1M conv=fsync status=none"
  done | python3 "$ROOT/bench/time_interleaved.py" "$WORK/flush.json" 5 1 "$DISK_DIR/out"
  python3 - "$WORK/flush.json" <<'PY'
import json, statistics, sys
for name, r in json.load(open(sys.argv[1])).items():
    print(f"  {name:28s} wall {statistics.median(r['wall'])*1e3:9.2f} ms  cpu {statistics.median(r['cpu'])*1e3:9.2f} ms")
PY
  rm -rf "$DISK_DIR"
}

if [ "$FLUSH_ONLY" = 1 ]; then
  flush_cost
  exit 0
fi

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
  "${OPENSSL_ENC[@]}" -in "$src" -out "$WORK/o.ssl"
  for build in "$PACK $UNPACK" "$PACK1 $UNPACK1"; do
    read -r pack unpack <<<"$build"
    rm -f "$WORK/o.pw" "$WORK/o.pwdec" "$WORK/o.kb" "$WORK/o.kbdec"
    "$pack" "$src" "$WORK/o.pw" "$PASSWORD" >/dev/null
    cmp "$WORK/o.pw" "$WORK/o.ssl"
    "$unpack" "$WORK/o.pw" "$WORK/o.pwdec" "$PASSWORD" >/dev/null
    cmp "$src" "$WORK/o.pwdec"
    "$pack" "$src" "$WORK/o.kb" >/dev/null
    "$unpack" "$WORK/o.kb" "$WORK/o.kbdec" >/dev/null
    cmp "$src" "$WORK/o.kbdec"
  done
  echo "  cmp: vaultpack (password) = openssl enc; both tools round-trip in both modes; both builds"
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

measure() {  # source runs warmup-rounds
  local src="$WORK/$1" runs="$2" warmup="$3" out="$WORK/out"
  # Each tool and mode of the threaded build, and of the single-threaded
  # one (the same name with " 1T").
  local names=("vaultpack password" "vaultpack password 1T"
               "vaultunpack password" "vaultunpack password 1T"
               "vaultpack key-blob" "vaultpack key-blob 1T"
               "vaultunpack key-blob" "vaultunpack key-blob 1T"
               "openssl enc -rc4" "cp")
  local cmds=("$PACK $src $out $PASSWORD" "$PACK1 $src $out $PASSWORD"
              "$UNPACK $src.pw $out $PASSWORD" "$UNPACK1 $src.pw $out $PASSWORD"
              "$PACK $src $out" "$PACK1 $src $out"
              "$UNPACK $src.kb $out" "$UNPACK1 $src.kb $out"
              "${OPENSSL_ENC[*]} -in $src -out $out"
              "cp $src $out")
  for n in "${!names[@]}"; do printf '%s\t%s\n' "${names[$n]}" "${cmds[$n]}"; done |
    python3 "$ROOT/bench/time_interleaved.py" "$WORK/$1.json" "$runs" "$warmup" "$out"
  # Peak RSS from a run of its own under /usr/bin/time: a child of the
  # timing script would start from the script's own high-water mark.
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
results = json.load(open(sys.argv[1]))
rss = dict(line.strip().split("=", 1) for line in open(sys.argv[2]) if "=" in line)
rows = {name: (statistics.median(r["wall"]), statistics.median(r["cpu"]), int(rss[name]))
        for name, r in results.items()}
runs = len(next(iter(results.values()))["wall"])
ssl, cp = rows["openssl enc -rc4"], rows["cp"]
print(f"  {sys.argv[3]}: medians of {runs} interleaved runs (CPU: user + system of all threads), peak RSS;"
      " ratios to openssl enc -rc4, to the single-threaded build (1T) and to cp, same run")
print(f"  {'command':24s} {'wall ms':>9s} {'cpu ms':>9s} {'rss KiB':>8s} | {'wall/ssl':>8s} {'cpu/ssl':>8s} {'rss/ssl':>8s} |"
      f" {'wall/1T':>8s} {'cpu/1T':>8s} | {'wall/cp':>8s}")
for name, (wall, cpu, kib) in rows.items():
    single = rows.get(name + " 1T")
    versus = f"{wall/single[0]:8.2f} {cpu/single[1]:8.2f}" if single else f"{'':8s} {'':8s}"
    print(f"  {name:24s} {wall*1e3:9.2f} {cpu*1e3:9.2f} {kib:8d} | {wall/ssl[0]:8.2f} {cpu/ssl[1]:8.2f} {kib/ssl[2]:8.2f} |"
          f" {versus} | {wall/cp[0]:8.2f}")
if runs >= 4:
    # How noisy the run was: the widest spread of a command's wall times.
    spread = max((statistics.quantiles(r["wall"], n=4)[2] - statistics.quantiles(r["wall"], n=4)[0])
                 / statistics.median(r["wall"]) for r in results.values())
    print(f"  widest interquartile range of a command's wall times: {spread:.0%} of its median")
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
measure small 200 5
report small "1 KiB"

echo
echo "== 1 MiB source (peak RSS against the 1 GiB source)"
make_source medium $((1 << 20))
check_outputs medium
measure medium 100 3
report medium "1 MiB"

for size in 512 1024; do
  echo
  echo "== $size MiB source"
  make_source "large$size" $((size << 20))
  check_outputs "large$size"
  measure "large$size" "$RUNS" 1
  report "large$size" "$size MiB"
  rm -f "$WORK/large$size" "$WORK/large$size.pw" "$WORK/large$size.kb"
done
python3 - "$WORK/medium.rss" "$WORK/large1024.rss" <<'PY'
import sys
m = dict(l.strip().split("=", 1) for l in open(sys.argv[1]) if "=" in l)
g = dict(l.strip().split("=", 1) for l in open(sys.argv[2]) if "=" in l)
print("  peak RSS, 1 GiB source minus 1 MiB source (target: within 1024 KiB, and at most 8192 KiB):")
for name in m:
    print(f"  {name:24s} {int(g[name]) - int(m[name]):6d} KiB  (1 GiB: {int(g[name])} KiB)")
PY

if [ "$SWEEP" = 1 ]; then
  echo
  echo "== threshold: vaultpack with a password, threads from the first byte (from0), from 2 MiB (as shipped) and none (1T)"
  PACK0="VAULTPACK_BENCH_IO_THREADS=0 $PACK1"
  for mib in 1 2 3 4 8 16; do
    make_source "sweep$mib" $((mib << 20))
    printf '%s\t%s\n' "1T" "$PACK1 $WORK/sweep$mib $WORK/out $PASSWORD" \
      "from0" "$PACK0 $WORK/sweep$mib $WORK/out $PASSWORD" \
      "shipped" "$PACK $WORK/sweep$mib $WORK/out $PASSWORD" |
      python3 "$ROOT/bench/time_interleaved.py" "$WORK/sweep$mib.json" 60 3 "$WORK/out"
    python3 - "$WORK/sweep$mib.json" "$mib" <<'PY'
import json, statistics, sys
rows = {name: (statistics.median(r["wall"]), statistics.median(r["cpu"]))
        for name, r in json.load(open(sys.argv[1])).items()}
single = rows["1T"]
print(f"  {sys.argv[2]:>2s} MiB: " + "  ".join(
    f"{name} {wall*1e3:7.2f} ms ({wall/single[0]:.2f}, cpu {cpu/single[1]:.2f})" for name, (wall, cpu) in rows.items()))
PY
    rm -f "$WORK/sweep$mib"
  done
fi

echo
echo "== streams: 300 MiB through pipes against the same through files"
python3 "$ROOT/bench/stream_throughput.py" --build "$BUILD" --directory "$WORK"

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

flush_cost
