#!/usr/bin/env python3
"""Each thread's perf samples by function, for bench/side_by_side.sh --profile.

    perf script -F comm,ip,sym,dso -G | thread_profile.py [TOP]

Reads one sample a line (the thread's name, the address, the function and
its object) and prints, for every thread name, its count of samples and the
TOP functions (12 unless told) with their shares of that thread's samples.
"""
import collections
import re
import sys


def main():
    top = int(sys.argv[1]) if len(sys.argv) > 1 else 12
    threads = collections.defaultdict(collections.Counter)
    sample = re.compile(r"\s*(\S+)\s+[0-9a-f]+\s+(.*?)\s+\((.*)\)\s*$")
    for line in sys.stdin:
        found = sample.match(line)
        if found:
            name, function, where = found.groups()
            threads[name][(function, where.rsplit("/", 1)[-1])] += 1
    for name, functions in sorted(threads.items(), key=lambda item: -sum(item[1].values())):
        total = sum(functions.values())
        print(f"  {name}: {total} samples")
        for (function, where), count in functions.most_common(top):
            print(f"    {100 * count / total:5.1f} %  {function} [{where}]")


if __name__ == "__main__":
    main()
