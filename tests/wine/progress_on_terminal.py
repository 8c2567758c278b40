#!/usr/bin/env python3
"""Runs a tool with a terminal as its standard streams (through a pty) on a
source long enough to last more than a second, plays what the terminal
received on a model of a screen, and checks that the screen holds exactly
the tool's own lines, with the progress line drawn meanwhile ("on") or never
("off"). Wine's console draws through escape sequences of its own: it hides
and shows the cursor around each write and ends rows with an erase instead
of trailing blanks, so rows are compared without their trailing blanks.

    progress_on_terminal.py on|off EXPECTED_LINES LAUNCHER PROGRAM ARGUMENT...
"""
import os
import pty
import re
import sys
import time

PROGRESS = re.compile(rb"^ {0,2}\d{1,3}%  \S+ \S+ of \S+ \S+  \S+ \S+/s  (\d+:)?(\d+:\d\d|--:--) left$")
SEQUENCE = re.compile(rb"\x1b\[(\??[0-9;]*)([A-Za-z])")
# What the model knows besides erasing to the end of the row and moving the
# cursor forward: the cursor hidden and shown.
IGNORED = {(b"?25", b"l"), (b"?25", b"h")}


def run_on_terminal(argv, seconds):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.setdefault("TERM", "xterm")
        os.execv(argv[0], argv)
    shown = b""
    status = None
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b""
        if data:
            shown += data
            continue
        done, status_word = os.waitpid(pid, os.WNOHANG)
        if done != 0:
            status = status_word
            break
        if not data:
            time.sleep(0.05)
    if status is None:
        os.kill(pid, 9)
        _, status = os.waitpid(pid, 0)
    os.close(fd)
    return shown, os.waitstatus_to_exitcode(status)


def play(shown):
    """The rows of the screen, and the progress lines drawn on it."""
    rows = [bytearray()]
    row = column = 0
    drawn = []
    position = 0
    while position < len(shown):
        byte = shown[position : position + 1]
        if byte == b"\x1b":
            match = SEQUENCE.match(shown, position)
            if not match:
                raise ValueError("unknown escape at %d: %r" % (position, shown[position : position + 20]))
            if match.group(2) == b"K" and match.group(1) in (b"", b"0"):
                del rows[row][column:]
            elif match.group(2) == b"C" and match.group(1).isdigit():
                column += int(match.group(1))
            elif (match.group(1), match.group(2)) not in IGNORED:
                raise ValueError("unknown sequence %r" % match.group(0))
            position = match.end()
            continue
        if byte == b"\r":
            column = 0
        elif byte == b"\n":
            row += 1
            if row == len(rows):
                rows.append(bytearray())
        elif byte[0] < 0x20:
            raise ValueError("control byte %r" % byte)
        else:
            if len(rows[row]) <= column:
                rows[row].extend(b" " * (column + 1 - len(rows[row])))
            rows[row][column] = byte[0]
            column += 1
            if PROGRESS.match(bytes(rows[row]).rstrip()):
                text = bytes(rows[row]).rstrip()
                if not drawn or drawn[-1] != text:
                    drawn.append(text)
        position += 1
    return [bytes(r).rstrip() for r in rows], drawn


def main():
    wanted, expected_file, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(expected_file, "rb") as expected_lines:
        expected = [line.rstrip() for line in expected_lines.read().split(b"\n")]
    shown, code = run_on_terminal(argv, 120)
    if code != 0:
        print("exit status", code, repr(shown[-500:]))
        return 1
    try:
        rows, drawn = play(shown)
    except ValueError as error:
        print(error)
        return 1
    if rows != expected:
        print("the screen holds", rows, "instead of", expected)
        return 1
    if wanted == "on" and not drawn:
        print("no progress line was drawn:", repr(shown))
        return 1
    if wanted == "off" and drawn:
        print("a progress line was drawn:", drawn[:3])
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
