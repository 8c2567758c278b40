#!/usr/bin/env python3
"""Runs a program on a terminal (through a pty) with VAULTPACK_PASSWORD_FD=0
and types the password at its prompts: the prompts show, the password typed
never does, the typed line ends the prompt's row, and the program ends with
status 0.

    password_on_terminal.py PROMPTS PASSWORD LAUNCHER PROGRAM ARGUMENT...

PROMPTS is how many prompts the program shows (vaultpack 2, vaultunpack 1).
"""
import os
import pty
import sys

from progress_on_terminal import play
from usage_on_terminal import read_until, wait_for_console


def main():
    prompts, password = int(sys.argv[1]), sys.argv[2].encode()
    launcher, program = sys.argv[3], sys.argv[4:]
    os.environ["VAULTPACK_PASSWORD_FD"] = "0"
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(launcher, [launcher] + program)
    shown = b""
    # Wine's console draws a trailing blank as a move of the cursor.
    for prompt in [b"Password:", b"Password again:"][:prompts]:
        out, _ = read_until(fd, prompt, 30)
        shown += out
        if prompt not in out:
            print("no prompt", prompt, "on the terminal:", repr(shown))
            return 1
        if not wait_for_console(fd, 30):
            print("Wine's console never read a key at", prompt, repr(shown))
            return 1
        os.write(fd, password + b"\r")
    rest, status = read_until(fd, b"\x00never", 30, pid)
    shown += rest
    if status is None:
        _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if password in shown:
        print("the password was echoed:", repr(shown))
        return 1
    if code != 0:
        print("exit status", code, repr(shown))
        return 1
    # With the echo off the program itself ends the typed line.
    rows, _ = play(shown)
    for prompt in [b"Password:", b"Password again:"][:prompts]:
        if prompt not in rows:
            print("no row holds", prompt, "alone:", rows)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
