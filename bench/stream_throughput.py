#!/usr/bin/env python3
"""A stream through both tools against the same bytes through files, side
by side in one run (docs/performance.md, "Streams"). Never run as a test.

    bench/stream_throughput.py [--build DIR] [--size MIB] [--rounds N]
                               [--warmup N] [--directory DIR] [--modes M,...]

For each mode (password with the password "abc", key-blob with a key
container of its own) it times, in interleaved rounds (every variant once a
round, in an order shuffled afresh, as bench/time_interleaved.py does):

- the chain through pipes:
  cat SRC | vaultpack /dev/stdin /dev/stdout | vaultunpack /dev/stdin /dev/stdout | cmp - SRC
- the chain through files: vaultpack SRC MID, then vaultunpack MID OUT,
  then cmp OUT SRC;
- each tool alone, from a pipe into a pipe (cat before it, cat into
  /dev/null after it), against the same tool from a file into a file;
- the floor: the bytes through a cat between two pipes, against cp.

Every run must end with status 0 in every stage (cmp included), so each
round checks that both chains give back the source. Wall time is the whole
chain's, from the first start to the last exit. Each tool runs under
/usr/bin/time, whose own wait4 gives the tool's peak RSS (a child spawned
from this script would start from the script's own high-water mark); the
tool's CPU time (user + system, all threads) comes from this script's wait4
of that /usr/bin/time. Prints medians of wall and CPU time and the largest
peak RSS of all kept runs.

Defaults: the release build build/release, 300 MiB of random bytes in a
directory under /dev/shm (the page cache), 7 rounds after 1 of warm-up,
both modes.
"""
import argparse
import os
import platform
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from time_interleaved import interleaved  # noqa: E402

PASSWORD = "abc"
TOOLS = ("vaultpack", "vaultunpack")


class Stage:
    """One program of a chain; a tool's stage is timed by /usr/bin/time."""

    def __init__(self, argv, tool=None):
        self.argv = argv
        self.tool = tool


def run_pipeline(stages, work, environment):
    """Runs the stages at once, each one's standard output into the next
    one's standard input (the first reads /dev/null, the last writes there).
    Returns {tool: (cpu seconds, peak KiB)} for the tools among them."""
    null = os.open(os.devnull, os.O_RDWR)
    pids = []
    reading = null
    try:
        for number, stage in enumerate(stages):
            last = number == len(stages) - 1
            read_end, write_end = (None, null) if last else os.pipe()
            argv = stage.argv
            if stage.tool is not None:
                argv = ["/usr/bin/time", "-f", "%M", "-o", os.path.join(work, stage.tool + ".rss")] + argv
            errors = os.open(os.path.join(work, "stage%d.err" % number),
                             os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            pid = os.posix_spawn(argv[0], argv, environment,
                                 file_actions=[(os.POSIX_SPAWN_DUP2, reading, 0),
                                               (os.POSIX_SPAWN_DUP2, write_end, 1),
                                               (os.POSIX_SPAWN_DUP2, errors, 2)])
            os.close(errors)
            pids.append((pid, number, stage))
            if reading != null:
                os.close(reading)
            if not last:
                os.close(write_end)
            reading = read_end
    finally:
        if reading not in (None, null):
            os.close(reading)
        os.close(null)
    measured = {}
    failed = []
    for pid, number, stage in pids:
        _, status, usage = os.wait4(pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            failed.append((number, stage, os.waitstatus_to_exitcode(status)))
        if stage.tool is not None:
            with open(os.path.join(work, stage.tool + ".rss")) as rss:
                peak = int(rss.read().split()[-1])
            measured[stage.tool] = (usage.ru_utime + usage.ru_stime, peak)
    for number, stage, code in failed:
        with open(os.path.join(work, "stage%d.err" % number), errors="replace") as err:
            said = err.read()[-400:]
        sys.exit("%s: status %d\n%s" % (" ".join(stage.argv), code, said))
    return measured


def run_variant(pipelines, work, environment, scratch):
    """Runs the pipelines one after the other, the scratch files removed
    first. Returns wall seconds and {tool: (cpu seconds, peak KiB)}."""
    for path in scratch:
        if os.path.exists(path):
            os.unlink(path)
    measured = {}
    started = time.perf_counter()
    for stages in pipelines:
        measured.update(run_pipeline(stages, work, environment))
    return time.perf_counter() - started, measured


def variants(build, mode, source, work):
    """The protected file that vaultunpack's own rows read, the variants
    of one mode (name, pipelines, the name of the variant it is held
    against) and the files that each run removes first."""
    pack = os.path.join(build, "src", "vaultpack", "vaultpack")
    unpack = os.path.join(build, "src", "vaultunpack", "vaultunpack")
    password = [PASSWORD] if mode == "password" else []
    middle, out = os.path.join(work, "middle"), os.path.join(work, "out")
    protected = os.path.join(work, "protected." + mode)
    cat, cmp = shutil.which("cat"), shutil.which("cmp")
    into_stream = ["/dev/stdin", "/dev/stdout"] + password

    def tool(program, arguments):
        return Stage([program] + arguments, os.path.basename(program))

    return protected, [
        ("chain through pipes", [[Stage([cat, source]), tool(pack, into_stream),
                                  tool(unpack, into_stream), Stage([cmp, "-", source])]],
         "chain through files"),
        ("chain through files", [[tool(pack, [source, middle] + password)],
                                 [tool(unpack, [middle, out] + password)],
                                 [Stage([cmp, out, source])]], None),
        ("vaultpack, pipe to pipe", [[Stage([cat, source]), tool(pack, into_stream), Stage([cat])]],
         "vaultpack, file to file"),
        ("vaultpack, file to file", [[tool(pack, [source, out] + password)]], None),
        ("vaultunpack, pipe to pipe", [[Stage([cat, protected]), tool(unpack, into_stream),
                                        Stage([cat])]], "vaultunpack, file to file"),
        ("vaultunpack, file to file", [[tool(unpack, [protected, out] + password)]], None),
        # The floor: the same bytes through a cat between two pipes, and copied.
        ("cat, pipe to pipe", [[Stage([cat, source]), Stage([cat]), Stage([cat])]], "cp, file to file"),
        ("cp, file to file", [[Stage([shutil.which("cp"), source, out])]], None),
    ], [middle, out]


def describe_machine():
    model = "?"
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return "%s UTC, %d processors (%s), kernel %s" % (
        time.strftime("%Y-%m-%d %H:%M", time.gmtime()), os.cpu_count(), model, platform.release())


def report(size_mib, rounds, mode, named, results):
    print("\n%s mode, %d MiB, medians of %d interleaved rounds (peak RSS: the largest of them)"
          % (mode, size_mib, rounds))
    print("| run | wall s | MiB/s | pipes / files (wall) | vaultpack cpu s | vaultpack peak KiB"
          " | vaultunpack cpu s | vaultunpack peak KiB |")
    print("|---|---|---|---|---|---|---|---|")
    walls = {name: statistics.median(results[name]["wall"]) for name, _, _ in named}
    for name, _, against in named:
        wall = walls[name]
        ratio = "%.2f" % (wall / walls[against]) if against else ""
        cells = []
        for tool in TOOLS:
            if results[name][tool]:
                cells.append("%.3f" % statistics.median(cpu for cpu, _ in results[name][tool]))
                cells.append("%d" % max(peak for _, peak in results[name][tool]))
            else:
                cells += ["", ""]
        print("| %s | %.3f | %.0f | %s | %s |" % (name, wall, size_mib / wall, ratio, " | ".join(cells)))
    peak = max(peak for name, _, _ in named for tool in TOOLS for _, peak in results[name][tool])
    print("chain through pipes / through files: %.2f (target: at most 1.20); largest peak RSS of a"
          " tool: %d KiB (target: at most 10240 KiB)"
          % (walls["chain through pipes"] / walls["chain through files"], peak))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(root, "build", "release"))
    parser.add_argument("--size", type=int, default=300, help="MiB")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--directory", default="/dev/shm")
    parser.add_argument("--modes", default="password,key-blob")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)

    work = tempfile.mkdtemp(prefix="vaultpack-streams-", dir=arguments.directory)
    try:
        environment = dict(os.environ)
        # Key-blob mode means no password at all: none from a descriptor either.
        environment.pop("VAULTPACK_PASSWORD_FD", None)
        environment["XDG_DATA_HOME"] = os.path.join(work, "xdg")
        # Key-blob mode's first run makes the pair there.
        os.mkdir(environment["XDG_DATA_HOME"], 0o700)
        source = os.path.join(work, "source")
        with open(source, "wb") as out:
            for _ in range(arguments.size):
                out.write(os.urandom(1 << 20))
        print("%s; %s" % (describe_machine(), build))
        for mode in arguments.modes.split(","):
            protected, named, scratch = variants(build, mode, source, work)
            password = [PASSWORD] if mode == "password" else []
            run_pipeline([Stage([os.path.join(build, "src", "vaultpack", "vaultpack"), source, protected]
                                + password)], work, environment)
            results = {name: {"wall": [], **{tool: [] for tool in TOOLS}} for name, _, _ in named}
            for kept, (name, pipelines, _) in interleaved(named, arguments.rounds, arguments.warmup):
                wall, measured = run_variant(pipelines, work, environment, scratch)
                if kept:
                    results[name]["wall"].append(wall)
                    for tool, figures in measured.items():
                        results[name][tool].append(figures)
            report(arguments.size, arguments.rounds, mode, named, results)
            os.unlink(protected)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
