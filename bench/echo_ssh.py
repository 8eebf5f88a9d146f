"""OpenSSH's `ssh -tt` to the appliance in a pseudo-terminal: COUNT keys written one at a time, each
timed until the shell's echo of it is read back. Prints the times in milliseconds as a JSON list.

Usage: python3 echo_ssh.py ADDRESS ADMIN_PASSWORD COUNT
"""
import json
import os
import pty
import select
import sys
import time

LETTERS = "abcdefghijklmnopqrstuvwxyz"


def read_until(fd, wanted, seen=b"", timeout=30.0):
    deadline = time.monotonic() + timeout
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise SystemExit(f"echo_ssh: waited in vain for {wanted!r}; saw {seen[-200:]!r}")
        seen += os.read(fd, 4096)
    return seen


def main():
    address, password, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp("ssh", ["ssh", "-tt", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                          "-o", "PubkeyAuthentication=no", "-o", "LogLevel=ERROR", f"velorinadmin@{address}"])
    read_until(fd, b"assword:")
    os.write(fd, password.encode() + b"\n")
    read_until(fd, b"$ ")
    times = []
    for i in range(count):
        if i > 0 and i % 40 == 0:
            os.write(fd, b"\x15")  # Ctrl+U: the line is cleared, nothing is run
            time.sleep(0.05)
            while select.select([fd], [], [], 0)[0]:
                os.read(fd, 4096)
        letter = LETTERS[i % len(LETTERS)].encode()
        start = time.perf_counter()
        os.write(fd, letter)
        read_until(fd, letter)
        times.append((time.perf_counter() - start) * 1000)
    os.write(fd, b"\x15exit\n")
    os.close(fd)
    os.waitpid(pid, 0)
    print(json.dumps(times))


main()
