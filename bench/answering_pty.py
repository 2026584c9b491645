#!/usr/bin/env python3
"""Runs a command on a new pseudo-terminal that answers like a terminal.

Usage: answering_pty.py COMMAND [ARGUMENT...]

The command's standard input, output and error are the terminal (80 x 25).
Unlike `script`, this terminal answers the cursor-position query (ESC [ 6 n)
at once, as a terminal emulator does, so a run does not wait out the
query's timeout. What the command writes is read and thrown away. Exits
with the command's exit status.
"""

import fcntl
import os
import select
import struct
import subprocess
import sys
import termios

CURSOR_QUERY = b"\x1b[6n"
# The cursor stands in column 1 of the bottom row, as after a shell prompt.
CURSOR_ANSWER = b"\x1b[25;1R"


def take_terminal():
    # In the child, after it has become a session leader: the terminal
    # becomes its controlling terminal, as a login shell's is.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    child = subprocess.Popen(sys.argv[1:], stdin=slave, stdout=slave,
                             stderr=slave, start_new_session=True,
                             preexec_fn=take_terminal, close_fds=True)
    os.close(slave)
    # A query split over two reads is still seen: the tail of the last
    # read is kept.
    tail = b""
    while True:
        ready, _, _ = select.select([master], [], [], 0.5)
        if not ready:
            if child.poll() is not None:
                break
            continue
        try:
            data = os.read(master, 65536)
        except OSError:  # the terminal closed: the command has ended
            break
        if not data:
            break
        seen = tail + data
        for _ in range(seen.count(CURSOR_QUERY)):
            os.write(master, CURSOR_ANSWER)
        tail = seen[-(len(CURSOR_QUERY) - 1):]
    status = child.wait()
    os.close(master)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
