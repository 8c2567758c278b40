#!/usr/bin/env python3
"""What the progress line costs: one program over one source, with its
standard streams on a terminal (a pseudo-terminal) with the line on and with
VAULTPACK_PROGRESS=0, and redirected to /dev/null, interleaved round by
round, each round starting with the next variant. Prints the medians of wall and CPU time (user + system) and the ratio
of each to the terminal run without the line. Never run as a test.

    bench/progress_line_cost.py PROGRAM [--size MIB] [--rounds N] [--directory DIR]

Defaults: 1024 MiB, 15 rounds, a directory under /dev/shm (the page cache),
password mode with the password "abc".
"""
import argparse
import os
import pty
import re
import shutil
import statistics
import tempfile
import time

PROGRESS = re.compile(rb"\r {0,2}\d{1,3}%  ")


def run(argv, environment, on_terminal):
    """Wall seconds, CPU seconds and the number of progress lines drawn."""
    started = time.perf_counter()
    drawn = 0
    if on_terminal:
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(argv[0], argv, environment)
        shown = b""
        while True:
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            if not data:
                break
            shown += data
        _, status, usage = os.wait4(pid, 0)
        os.close(fd)
        drawn = len(PROGRESS.findall(shown))
    else:
        pid = os.fork()
        if pid == 0:
            null = os.open(os.devnull, os.O_RDWR)
            for stream in (0, 1, 2):
                os.dup2(null, stream)
            os.execve(argv[0], argv, environment)
        _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s failed" % " ".join(argv))
    return wall, usage.ru_utime + usage.ru_stime, drawn


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--size", type=int, default=1024, help="MiB")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--directory", default="/dev/shm")
    arguments = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vaultpack-progress-", dir=arguments.directory)
    try:
        source = os.path.join(work, "source")
        with open(source, "wb") as out:
            for _ in range(arguments.size):
                out.write(os.urandom(1 << 20))
        destination = os.path.join(work, "destination")
        base = {"PATH": "/usr/bin:/bin", "HOME": work, "TERM": "xterm", "LANG": "C.UTF-8"}
        variants = [
            ("terminal, line off (VAULTPACK_PROGRESS=0)", dict(base, VAULTPACK_PROGRESS="0"), True),
            ("terminal, line on", base, True),
            ("redirected to /dev/null", base, False),
        ]
        results = {name: [] for name, _, _ in variants}
        argv = [os.path.abspath(arguments.program), source, destination, "abc"]
        for round_number in range(arguments.rounds):
            # Each round starts with another variant, so that none gains
            # from its place in the round.
            shift = round_number % len(variants)
            for name, environment, on_terminal in variants[shift:] + variants[:shift]:
                if os.path.exists(destination):
                    os.unlink(destination)
                results[name].append(run(argv, environment, on_terminal))
        reference = results[variants[0][0]]
        reference_wall = statistics.median(r[0] for r in reference)
        reference_cpu = statistics.median(r[1] for r in reference)
        print("%d MiB, %d rounds, medians" % (arguments.size, arguments.rounds))
        print("| run | wall s | cpu s | wall / line off | cpu / line off | lines drawn |")
        print("|---|---|---|---|---|---|")
        for name, _, _ in variants:
            wall = statistics.median(r[0] for r in results[name])
            cpu = statistics.median(r[1] for r in results[name])
            drawn = statistics.median(r[2] for r in results[name])
            print("| %s | %.3f | %.3f | %.3f | %.3f | %d |"
                  % (name, wall, cpu, wall / reference_wall, cpu / reference_cpu, drawn))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
