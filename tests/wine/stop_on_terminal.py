#!/usr/bin/env python3
"""Runs a program with a terminal as its standard streams (through a pty),
types Ctrl-C at it and checks how the run ends, on a model of the screen.

    stop_on_terminal.py run EXPECTED_LINES LAUNCHER PROGRAM ARGUMENT...
        Ctrl-C once the progress line shows: status 3, and the screen holds
        exactly the expected lines (the tool's lines up to the piece loop,
        then the stop's line).
    stop_on_terminal.py key-wait LAUNCHER CONSOLE_MODE_AROUND PROGRAM
        Ctrl-C at the usage text's key wait of the program, run by the
        console_mode_around helper: status 1, the stop's line, and the
        console's input mode the same before and after the program.
    stop_on_terminal.py at SECONDS SUCCESS_LINE LAUNCHER PROGRAM ARGUMENT...
        Ctrl-C after SECONDS, wherever the run is: it has either finished
        (status 0, the success line, no stop) or stopped (status 3, the
        stop's line, no success line), never a mix. Prints which.
"""
import fcntl
import os
import pty
import re
import select
import struct
import sys
import termios
import time

from progress_on_terminal import play
from usage_on_terminal import wait_for_console

STOPPED = b"Stopped before "
MODES = re.compile(rb"input mode before (\w+) after (\w+)")


def start(argv):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.setdefault("TERM", "xterm")
        os.execv(argv[0], argv)
    # Wide enough for every line, so that none wraps on the model.
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 160, 0, 0))
    return pid, fd


def run_until(pid, fd, seconds, until=None, end=True):
    """Reads what the terminal shows until the child exits (or, with until,
    until that returns true for what was read). Returns what was shown and
    the exit status, None while the child still runs: at the end of the
    time it is killed unless end is false."""
    shown = b""
    deadline = time.time() + seconds
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            shown += data
        if until is not None and until(shown):
            return shown, None
        done, status = os.waitpid(pid, os.WNOHANG)
        if done != 0:
            # What the terminal still holds arrives without waiting.
            while select.select([fd], [], [], 0.2)[0]:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    break
                if not data:
                    break
                shown += data
            return shown, os.waitstatus_to_exitcode(status)
    if end:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    return shown, None


def progress_drawn(shown):
    try:
        return bool(play(shown)[1])
    except ValueError:
        return False


def stop_a_run(expected_file, argv):
    with open(expected_file, "rb") as expected_lines:
        expected = [line.rstrip() for line in expected_lines.read().split(b"\n")]
    pid, fd = start(argv)
    shown, status = run_until(pid, fd, 60, progress_drawn)
    if status is not None or not progress_drawn(shown):
        print("the run ended or drew no progress line before the stop:", status, repr(shown[-300:]))
        return 1
    os.write(fd, b"\x03")
    rest, status = run_until(pid, fd, 30)
    if status != 3:
        print("exit status", status, "after Ctrl-C instead of 3:", repr(rest[-300:]))
        return 1
    rows, _ = play(shown + rest)
    # Wine echoes the ^C on the row of the progress line, which the program
    # erases before its line.
    if rows != expected:
        print("the screen holds", rows, "instead of", expected)
        return 1
    return 0


def stop_the_key_wait(argv):
    pid, fd = start(argv)
    shown, status = run_until(pid, fd, 30, lambda shown: b"Press any key to exit." in shown)
    if status is not None:
        print("the program ended before the key wait:", status, repr(shown))
        return 1
    if not wait_for_console(fd, 30):
        print("Wine's console never read a key at the key wait:", repr(shown))
        return 1
    os.write(fd, b"\x03")
    rest, status = run_until(pid, fd, 20)
    if status != 1:
        print("exit status", status, "after Ctrl-C at the key wait instead of 1:", repr(rest))
        return 1
    rows, _ = play(shown + rest)
    if b"Stopped at the key wait." not in rows:
        print("no stop line on the screen:", rows)
        return 1
    modes = MODES.search(b"\n".join(rows))
    if not modes:
        print("console_mode_around printed no modes:", rows)
        return 1
    if modes.group(1) != modes.group(2):
        print("the console's input mode was", modes.group(1), "and is", modes.group(2), "after")
        return 1
    return 0


def stop_once(seconds, success_line, argv):
    """One run with Ctrl-C after SECONDS: "finished", "stopped", None when
    the Ctrl-C came before the program started (nothing on the screen, no
    status of the program's own), or what was wrong."""
    pid, fd = start(argv)
    shown, status = run_until(pid, fd, seconds, end=False)
    if status is None:
        os.write(fd, b"\x03")
        rest, status = run_until(pid, fd, 30)
        shown += rest
    rows, _ = play(shown)
    # The terminal echoes the Ctrl-C as ^C wherever the cursor stands, which
    # may be the start of a line the program writes after it.
    rows = [row.replace(b"^C", b"") for row in rows]
    succeeded = success_line.encode() in rows
    stopped = any(STOPPED in row for row in rows)
    if status == 0 and succeeded and not stopped:
        return "finished"
    if status == 3 and stopped and not succeeded:
        return "stopped"
    if status not in (0, 2, 3) and not any(row.strip() for row in rows):
        return None
    return "status %s success line %s stop line %s %s" % (status, succeeded, stopped, rows[-4:])


def stop_at(seconds, success_line, argv):
    # On a busy machine Wine may still be starting the program when the
    # Ctrl-C comes, and ends without it; that moment is tried again.
    for _ in range(3):
        outcome = stop_once(seconds, success_line, argv)
        if outcome is not None:
            print(outcome)
            return 0 if outcome in ("finished", "stopped") else 1
    print("the program had not started at any of three tries")
    return 1


def main():
    mode = sys.argv[1]
    if mode == "run":
        return stop_a_run(sys.argv[2], sys.argv[3:])
    if mode == "key-wait":
        return stop_the_key_wait(sys.argv[2:])
    if mode == "at":
        return stop_at(float(sys.argv[2]), sys.argv[3], sys.argv[4:])
    print("unknown mode", mode)
    return 2


if __name__ == "__main__":
    sys.exit(main())
