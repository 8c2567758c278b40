#!/usr/bin/env python3
"""Runs a program with a terminal as its standard streams (through a pty) and
checks the usage path: it waits for one key, reads it without echo and exits
with status 1.

    usage_on_terminal.py LAUNCHER PROGRAM
"""
import os
import pty
import select
import sys
import termios
import time


def read_until(fd, wanted, seconds, pid=None):
    """Reads until wanted shows, the terminal closes, the time is up or, with
    a pid, that child has exited (Wine's services may keep the terminal open
    after the program has gone). Returns what was read and the child's exit
    status when it was collected."""
    out = b""
    status = None
    deadline = time.time() + seconds
    while time.time() < deadline and wanted not in out:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                break
            if not data:
                break
            out += data
        elif pid is not None and status is None:
            done, status_word = os.waitpid(pid, os.WNOHANG)
            if done != 0:
                status = status_word
                # What the terminal still holds arrives without waiting.
                pid = None
                deadline = min(deadline, time.time() + 0.2)
    return out, status


def wait_for_console(fd, seconds):
    """Waits until Wine's console has taken the terminal over, which it does
    at its first read of a key (echo and line editing off): a key typed
    before that the terminal itself would echo, or turn into a signal.
    Returns whether it did within the time."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if not termios.tcgetattr(fd)[3] & (termios.ECHO | termios.ICANON):
            return True
        time.sleep(0.01)
    return False


def main():
    launcher, program = sys.argv[1], sys.argv[2]
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(launcher, [launcher, program])
    shown, _ = read_until(fd, b"Press any key to exit.", 30)
    if b"Press any key to exit." not in shown:
        print("no usage text on the terminal:", repr(shown))
        return 1
    if not wait_for_console(fd, 30):
        print("Wine's console never read a key:", repr(shown))
        return 1
    if os.waitpid(pid, os.WNOHANG) != (0, 0):
        print("the program ended before a key was pressed")
        return 1
    os.write(fd, b"q")
    rest, status = read_until(fd, b"q", 5, pid)
    if status is None:
        _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if b"q" in rest:
        print("the key was echoed:", repr(rest))
        return 1
    if code != 1:
        print("exit status", code)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
