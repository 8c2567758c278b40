#!/usr/bin/env python3
"""Times commands in interleaved rounds, for bench/run_benchmarks.sh.

    time_interleaved.py RESULT.json RUNS WARMUP OUTPUT-FILE < COMMANDS

COMMANDS holds one command a line, "name<TAB>program arguments..." (split at
spaces); leading NAME=VALUE words are set in that command's environment
(without a program of their own, such as env, to time). Each round runs every command once, in an order shuffled afresh
(from a fixed seed), with OUTPUT-FILE removed before each run (a name that
ends in "/" is a folder, made anew and empty) and standard output sent to
/dev/null; so a slow minute of a shared machine falls on all
the commands alike rather than on the one that ran then. The first WARMUP
rounds are not kept. For every run it keeps the wall time and the CPU time
of all the process's threads (user + system, from wait4); RESULT.json gets
the lists by command name, in the order given. (Peak RSS is not taken here:
a child of this script starts from the script's own high-water mark.)
"""
import json
import os
import random
import shutil
import sys
import time


def interleaved(items, runs, warmup):
    """Yields (kept, item) for WARMUP + RUNS rounds, each round every item
    once in an order shuffled afresh from a fixed seed; kept is false in
    the first WARMUP rounds."""
    order = random.Random(20261230)
    for round_number in range(warmup + runs):
        shuffled = list(items)
        order.shuffle(shuffled)
        for item in shuffled:
            yield round_number >= warmup, item


def clear_output(output):
    if output.endswith("/"):
        shutil.rmtree(output, ignore_errors=True)
        os.mkdir(output)
        return
    try:
        os.unlink(output)
    except FileNotFoundError:
        pass


def run_once(argv, output, environment=None):
    clear_output(output)
    devnull = os.open("/dev/null", os.O_WRONLY)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, environment or os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(devnull)
    if status != 0:
        sys.exit(f"{' '.join(argv)}: status {status}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    result_path, runs, warmup, output = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    commands = []
    for line in sys.stdin:
        if line.strip():
            name, command = line.rstrip("\n").split("\t", 1)
            words = command.split()
            environment = dict(os.environ)
            while words and "=" in words[0] and not words[0].startswith("/"):
                key, value = words.pop(0).split("=", 1)
                environment[key] = value
            words[0] = shutil.which(words[0]) or words[0]
            commands.append((name, (words, environment)))
    results = {name: {"wall": [], "cpu": []} for name, _ in commands}
    for kept, (name, (argv, environment)) in interleaved(commands, runs, warmup):
        wall, cpu = run_once(argv, output, environment)
        if kept:
            results[name]["wall"].append(wall)
            results[name]["cpu"].append(cpu)
    with open(result_path, "w") as out:
        json.dump(results, out)


if __name__ == "__main__":
    main()
