#!/usr/bin/env bash
# The speed and memory targets of docs/performance.md ("Side by side with
# the peers"), each as a ratio taken in one run (never run by ctest):
#
#   bench/side_by_side.sh [--cores A,B] [--large-rounds N] [--size-rounds N]
#                         [--small-rounds N] [--only STEP] [--profile]
#                         [--baseline DIR] [--dir DIR]
#
# Builds the release build with -DVAULTPACK_BENCH=ON in build/bench (the
# tools, their single-threaded variants bench/*_io_variant, the RC4
# micro-benchmark and bench/vaultpack_rc4_rate), then, every timed command
# pinned to the two processors A and B (default: the last two this shell
# may use) and timed in interleaved rounds by bench/time_interleaved.py
# (each round every command once, in an order shuffled afresh; medians):
#
#   rc4    the micro-benchmark's RC4 cases on 1000-byte pieces, ours against
#          OpenSSL's EVP RC4, on A and on B (9 interleaved repetitions);
#   large  a 1 GiB source in /dev/shm: both tools in both modes beside
#          age -e / age -d with an X25519 recipient over the same file, and
#          our RC4 alone over 1 GiB on A and on B (vaultpack_rc4_rate);
#   sizes  1 to 64 MiB in steps of x2: both tools in both modes against
#          openssl enc -rc4 and against the same tool and mode on the
#          single-threaded layer;
#   small  a 4 KiB source on A alone: both tools with a password against
#          openssl enc -rc4, key-blob vaultpack against openssl pkeyutl
#          -encrypt and key-blob vaultunpack against openssl pkeyutl
#          -decrypt with the same 3072-bit pair, and key-blob mode's extra
#          time over password mode against one RSA-3072 private operation
#          as `openssl speed rsa3072` measures it on A;
#   rss    peak RSS of each tool and mode, one run each under /usr/bin/time,
#          from 4 KiB to 64 MiB and on 1 GiB.
#
# --baseline DIR times another build's tools (DIR/src/vaultpack/vaultpack
# and DIR/src/vaultunpack/vaultunpack) in the same rounds, as " before".
# --only runs one step (rc4, large, sizes, small, rss); --profile adds a
# perf profile of vaultpack with a password on 1 GiB, each thread's
# samples by function (bench/thread_profile.py). Every step checks first
# that vaultpack's password-mode output equals openssl's and that both
# tools restore both modes. The load average is printed before and after
# each step: read the ratios with it.
#
# Needs: cmake, ninja, g++, libbenchmark-dev, libssl-dev, openssl with its
# legacy provider, age, python3, /usr/bin/time (Debian: time), and for
# --profile perf.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build/bench"
CORES=$(python3 -c "import os; c = sorted(os.sched_getaffinity(0)); print(f'{c[-2]},{c[-1]}' if len(c) > 1 else c[0])")
LARGE_ROUNDS=10
SIZE_ROUNDS=20
SMALL_ROUNDS=100
ONLY=""
PROFILE=0
WORK=""
BASELINE=""
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) CORES="$2"; shift ;;
    --large-rounds) LARGE_ROUNDS="$2"; shift ;;
    --size-rounds) SIZE_ROUNDS="$2"; shift ;;
    --small-rounds) SMALL_ROUNDS="$2"; shift ;;
    --only) ONLY="$2"; shift ;;
    --profile) PROFILE=1 ;;
    --dir) WORK="$2"; shift ;;
    --baseline) BASELINE="$2"; shift ;;
    -h|--help) sed -n '2,42p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
FIRST=${CORES%%,*}
SECOND=${CORES##*,}

echo "== build (release, -DVAULTPACK_BENCH=ON) in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULTPACK_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j2 --target vaultpack vaultunpack vaultpack_io_variant \
  vaultunpack_io_variant vaultpack_micro_bench vaultpack_rc4_rate >/dev/null
PACK="$BUILD/src/vaultpack/vaultpack"
UNPACK="$BUILD/src/vaultunpack/vaultunpack"
# Without VAULTPACK_BENCH_IO_THREADS the variants are the single-threaded layer.
unset VAULTPACK_BENCH_IO_THREADS
PACK1="$BUILD/bench/vaultpack_io_variant"
UNPACK1="$BUILD/bench/vaultunpack_io_variant"
RC4_RATE="$BUILD/bench/vaultpack_rc4_rate"
MICRO="$BUILD/bench/vaultpack_micro_bench"

echo "== machine"
echo "processors: $(nproc --all), of which this shell may use $(nproc); measured on $CORES"
grep -m1 'model name' /proc/cpuinfo | sed 's/^model name[[:space:]]*: /cpu: /'
echo "kernel: $(uname -r); $(c++ --version | head -1); $(openssl version); $(age --version 2>&1 | head -1)"

if [ -z "$WORK" ]; then
  WORK=$(mktemp -d /dev/shm/vaultpack-side.XXXXXX)
fi
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME="$WORK/xdg"
mkdir -p -m 700 "$XDG_DATA_HOME"
PASSWORD=abc
HEXKEY=$(python3 -c "import hashlib,sys; p=sys.argv[1]; print(hashlib.md5(p.encode('utf-16-le')[:len(p)]).hexdigest())" "$PASSWORD")
OPENSSL_ENC="openssl enc -rc4 -nosalt -K $HEXKEY -provider legacy -provider default"
age-keygen -o "$WORK/age.key" 2>/dev/null
AGE_RECIPIENT=$(age-keygen -y "$WORK/age.key")
OUT="$WORK/out"

load() { echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }
wants() { [ -z "$ONLY" ] || [ "$ONLY" = "$1" ]; }

# Timed in interleaved rounds on the given processors: timed NAME CORES ROUNDS WARMUP < COMMANDS
timed() {
  taskset -c "$2" python3 "$ROOT/bench/time_interleaved.py" "$WORK/$1.json" "$3" "$4" "$OUT"
}

# A source of random bytes, its protected forms in both modes and its age
# form, each checked: vaultpack's password-mode body equals openssl's and
# every form restores the source.
make_source() {  # name bytes
  local src="$WORK/$1"
  head -c "$2" /dev/urandom >"$src"
  rm -f "$src.pw" "$src.kb" "$src.age" "$OUT"
  $PACK "$src" "$src.pw" "$PASSWORD" >/dev/null
  $OPENSSL_ENC -in "$src" -out "$OUT"
  cmp "$src.pw" "$OUT"
  $PACK "$src" "$src.kb" >/dev/null
  age -e -r "$AGE_RECIPIENT" -o "$src.age" "$src"
  for unpack in "$UNPACK" "$UNPACK1"; do
    rm -f "$OUT"; $unpack "$src.pw" "$OUT" "$PASSWORD" >/dev/null; cmp "$src" "$OUT"
    rm -f "$OUT"; $unpack "$src.kb" "$OUT" >/dev/null; cmp "$src" "$OUT"
  done
  rm -f "$OUT"
}

# The four tool and mode commands on a source, with a name suffix and the
# tools to run: tool_commands NAME SUFFIX PACK UNPACK; those of the
# baseline too, when there is one: with_baseline NAME
with_baseline() {
  if [ -n "$BASELINE" ]; then
    tool_commands "$1" " before" "$BASELINE/src/vaultpack/vaultpack" "$BASELINE/src/vaultunpack/vaultunpack"
  fi
}
tool_commands() {
  local src="$WORK/$1"
  printf '%s\t%s\n' \
    "vaultpack password$2" "$3 $src $OUT $PASSWORD" \
    "vaultunpack password$2" "$4 $src.pw $OUT $PASSWORD" \
    "vaultpack key-blob$2" "$3 $src $OUT" \
    "vaultunpack key-blob$2" "$4 $src.kb $OUT"
}

if wants rc4; then
  echo
  echo "== RC4 on 1000-byte pieces, ours against OpenSSL's EVP RC4 (medians of 9 interleaved repetitions)"
  load
  for core in "$FIRST" "$SECOND"; do
    taskset -c "$core" "$MICRO" --benchmark_filter='Rc4(Ours|OpenSslEvp)/1000$' \
      --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
      --benchmark_min_time=0.2 --benchmark_format=json >"$WORK/micro$core.json" 2>/dev/null
    python3 - "$WORK/micro$core.json" "$core" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
med = {r["run_name"]: r["bytes_per_second"] / 2**20 for r in runs if r.get("aggregate_name") == "median"}
ours, evp = med["Rc4Ours/1000"], med["Rc4OpenSslEvp/1000"]
print(f"  processor {sys.argv[2]}: ours {ours:7.1f} MiB/s, OpenSSL EVP {evp:7.1f} MiB/s, ratio {ours / evp:.2f} (target >= 1.6)")
PY
  done
  load
fi

if wants large; then
  echo
  echo "== 1 GiB in the page cache, $LARGE_ROUNDS interleaved rounds on processors $CORES"
  make_source large $((1 << 30))
  load
  {
    tool_commands large "" "$PACK" "$UNPACK"
    with_baseline large
    printf '%s\t%s\n' "age -e" "age -e -r $AGE_RECIPIENT -o $OUT $WORK/large" \
      "age -d" "age -d -i $WORK/age.key -o $OUT $WORK/large.age" \
      "RC4 alone on $FIRST" "taskset -c $FIRST $RC4_RATE 1024" \
      "RC4 alone on $SECOND" "taskset -c $SECOND $RC4_RATE 1024"
  } | timed large "$CORES" "$LARGE_ROUNDS" 1
  load
  python3 - "$WORK/large.json" "$FIRST" "$SECOND" <<'PY'
import json, statistics, sys
r = json.load(open(sys.argv[1]))
wall = {name: statistics.median(v["wall"]) for name, v in r.items()}
cpu = {name: statistics.median(v["cpu"]) for name, v in r.items()}
rc4 = statistics.median(r[f"RC4 alone on {sys.argv[2]}"]["wall"] + r[f"RC4 alone on {sys.argv[3]}"]["wall"])
print(f"  {'command':30s} {'wall s':>8s} {'cpu s':>8s} {'MiB/s':>8s} {'/ RC4 rate':>11s} {'/ age':>7s}")
for name in wall:
    peer = "age -e" if name.startswith("vaultpack ") else "age -d" if name.startswith("vaultunpack ") else None
    rate = f"{rc4 / wall[name]:11.2f}" if peer else f"{'':11s}"
    versus = f"{wall[name] / wall[peer]:7.2f}" if peer else f"{'':7s}"
    print(f"  {name:30s} {wall[name]:8.3f} {cpu[name]:8.3f} {1024 / wall[name]:8.1f} {rate} {versus}")
print(f"  targets: each tool and mode at least 0.85 of the RC4 rate (RC4 alone {1024 / rc4:.1f} MiB/s, the median of both"
      " processors' runs) and at most 1.00 of age's wall time")
PY
  rm -f "$WORK/large" "$WORK/large.pw" "$WORK/large.kb" "$WORK/large.age"
fi

if wants sizes; then
  echo
  echo "== 1 to 64 MiB, $SIZE_ROUNDS interleaved rounds each on processors $CORES: wall time / openssl enc, / the single-threaded layer (1T)"
  load
  for mib in 1 2 4 8 16 32 64; do
    make_source "size$mib" $((mib << 20))
    {
      tool_commands "size$mib" "" "$PACK" "$UNPACK"
      tool_commands "size$mib" " 1T" "$PACK1" "$UNPACK1"
      with_baseline "size$mib"
      printf '%s\t%s\n' "openssl enc -rc4" "$OPENSSL_ENC -in $WORK/size$mib -out $OUT"
    } | timed "size$mib" "$CORES" "$SIZE_ROUNDS" 2
    python3 - "$WORK/size$mib.json" "$mib" <<'PY'
import json, statistics, sys
r = json.load(open(sys.argv[1]))
wall = {name: statistics.median(v["wall"]) for name, v in r.items()}
ssl = wall["openssl enc -rc4"]
cells = []
for name in ("vaultpack password", "vaultunpack password", "vaultpack key-blob", "vaultunpack key-blob"):
    cells.append(f"{wall[name] * 1e3:7.2f} ms {wall[name] / ssl:4.2f} {wall[name] / wall[name + ' 1T']:4.2f}")
print(f"  {sys.argv[2]:>2s} MiB (openssl {ssl * 1e3:7.2f} ms): " + " | ".join(cells))
if "vaultpack password before" in wall:
    cells = []
    for name in ("vaultpack password", "vaultunpack password", "vaultpack key-blob", "vaultunpack key-blob"):
        before = wall[name + " before"]
        cells.append(f"{before * 1e3:7.2f} ms {before / ssl:4.2f} {before / wall[name + ' 1T']:4.2f}")
    print(f"  {'':>2s}     before:              " + " | ".join(cells))
PY
    rm -f "$WORK/size$mib" "$WORK/size$mib.pw" "$WORK/size$mib.kb" "$WORK/size$mib.age"
  done
  echo "  (each cell: vaultpack password | vaultunpack password | vaultpack key-blob | vaultunpack key-blob,"
  echo "   wall, / openssl, / 1T; targets: at most 0.80 of openssl enc and at most 1.00 of 1T)"
  load
fi

if wants small; then
  echo
  echo "== 4 KiB, $SMALL_ROUNDS interleaved rounds on processor $FIRST"
  make_source small 4096
  openssl pkey -in "$XDG_DATA_HOME/vaultpack/exchange-key.pem" -pubout -out "$WORK/public.pem"
  head -c 16 /dev/urandom >"$WORK/session"
  openssl pkeyutl -encrypt -pubin -inkey "$WORK/public.pem" -in "$WORK/session" -out "$WORK/wrapped"
  load
  {
    tool_commands small "" "$PACK" "$UNPACK"
    with_baseline small
    printf '%s\t%s\n' "openssl enc -rc4" "$OPENSSL_ENC -in $WORK/small -out $OUT" \
      "openssl pkeyutl -encrypt" "openssl pkeyutl -encrypt -pubin -inkey $WORK/public.pem -in $WORK/session -out $OUT" \
      "openssl pkeyutl -decrypt" "openssl pkeyutl -decrypt -inkey $XDG_DATA_HOME/vaultpack/exchange-key.pem -in $WORK/wrapped -out $OUT"
  } | timed small "$FIRST" "$SMALL_ROUNDS" 5
  taskset -c "$FIRST" openssl speed -seconds 5 rsa3072 2>/dev/null | awk '/^rsa 3072/ {sub("s$", "", $4); print $4}' >"$WORK/rsa"
  load
  python3 - "$WORK/small.json" "$(cat "$WORK/rsa")" <<'PY'
import json, statistics, sys
r = json.load(open(sys.argv[1]))
wall = {name: statistics.median(v["wall"]) for name, v in r.items()}
rsa = float(sys.argv[2])
peers = {"vaultpack password": ("openssl enc -rc4", 0.7), "vaultunpack password": ("openssl enc -rc4", 0.7),
         "vaultpack key-blob": ("openssl pkeyutl -encrypt", 0.8), "vaultunpack key-blob": ("openssl pkeyutl -decrypt", 0.7)}
for name in wall:
    if name.removesuffix(" before") in peers:
        peer, target = peers[name.removesuffix(" before")]
        print(f"  {name:26s} {wall[name] * 1e3:7.3f} ms  {wall[name] / wall[peer]:5.2f} x {peer} (target at most {target})")
    else:
        print(f"  {name:26s} {wall[name] * 1e3:7.3f} ms")
for tool in ("vaultpack", "vaultunpack", "vaultpack before", "vaultunpack before"):
    words = tool.split(" ", 1)
    suffix = " " + words[1] if len(words) > 1 else ""
    if f"{words[0]} key-blob{suffix}" not in wall:
        continue
    extra = wall[f"{words[0]} key-blob{suffix}"] - wall[f"{words[0]} password{suffix}"]
    print(f"  {tool} key-blob over password: {extra * 1e3:.3f} ms = {extra / rsa:.2f} x one RSA-3072 private operation"
          f" ({rsa * 1e3:.3f} ms by openssl speed; target at most 1.5)")
PY
fi

if wants rss; then
  echo
  echo "== peak RSS (KiB), one run each under /usr/bin/time"
  rss_of() {  # name
    for form in "$PACK $WORK/$1 $OUT $PASSWORD" "$UNPACK $WORK/$1.pw $OUT $PASSWORD" \
                "$PACK $WORK/$1 $OUT" "$UNPACK $WORK/$1.kb $OUT"; do
      rm -f "$OUT"
      # shellcheck disable=SC2086
      /usr/bin/time -f '%M' -o "$WORK/peak" $form >/dev/null
      printf ' %14s' "$(cat "$WORK/peak")"
    done
    rm -f "$OUT"
  }
  echo "  size       vaultpack pw  vaultunpack pw  vaultpack kb  vaultunpack kb   (target: at most 8192 each)"
  for size in 4096 $((1 << 20)) $((2 << 20)) $((4 << 20)) $((16 << 20)) $((64 << 20)) $((1 << 30)); do
    make_source rss "$size"
    printf '  %10d' "$size"
    rss_of rss
    echo
  done
  rm -f "$WORK/peak" "$WORK/rss" "$WORK/rss.pw" "$WORK/rss.kb" "$WORK/rss.age"
fi

if [ "$PROFILE" = 1 ]; then
  echo
  echo "== where each thread's time goes: vaultpack with a password on 1 GiB, on processors $CORES"
  make_source profiled $((1 << 30))
  for pack in "$PACK" ${BASELINE:+"$BASELINE/src/vaultpack/vaultpack"}; do
    echo "  $pack: perf record -F 2000, each thread's samples by function"
    rm -f "$OUT"
    taskset -c "$CORES" perf record -q -o "$WORK/perf.data" -F 2000 -- "$pack" "$WORK/profiled" "$OUT" "$PASSWORD" >/dev/null
    perf script -i "$WORK/perf.data" -F comm,ip,sym,dso -G 2>/dev/null | python3 "$ROOT/bench/thread_profile.py" 12
    echo "  $pack: perf sched, each thread's time running, waiting for its work, and runnable but waiting for a processor (ms)"
    rm -f "$OUT"
    # The record takes in every process of the machine; the tool's own is
    # known by the process id that its launcher writes down before the exec.
    taskset -c "$CORES" perf sched record -q -o "$WORK/sched.data" -- python3 -c \
      'import os, sys; open(sys.argv[1], "w").write(str(os.getpid())); os.execv(sys.argv[2], sys.argv[2:])' \
      "$WORK/pid" "$pack" "$WORK/profiled" "$OUT" "$PASSWORD" >/dev/null 2>&1
    perf sched timehist -i "$WORK/sched.data" 2>/dev/null | python3 -c '
import collections, re, sys
pid, rows = open(sys.argv[1]).read().strip(), collections.defaultdict(lambda: [0.0, 0.0, 0.0, 0])
lines = sys.stdin.read().splitlines()
for line in lines:
    fields = line.split()
    if pid and len(fields) >= 6 and re.fullmatch(r"\S+\[(%s|\d+/%s)\]" % (pid, pid), fields[2]):
        try:
            wait, delay, run = (float(value) for value in fields[3:6])
        except ValueError:
            continue
        row = rows[fields[2].split("[")[0]]
        row[0] += run; row[1] += wait; row[2] += delay; row[3] += 1
for name, (run, wait, delay, switches) in rows.items():
    if not name.startswith("vaultpack"):
        continue
    print(f"    {name:18s} running {run:7.1f}  waiting {wait:7.1f}  runnable {delay:6.1f}  ({switches} switches)")
' "$WORK/pid"
  done
  rm -f "$WORK/perf.data" "$WORK/sched.data" "$WORK/profiled"*
fi
