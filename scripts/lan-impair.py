#!/usr/bin/env python3
"""Forwards Ethernet frames between two interfaces of one namespace, delaying and dropping those
that go from the first to the second as `tc netem` would (this kernel has no netem).

    lan-impair.py FROM TO [delay MS [JITTER_MS]] [loss PERCENT]

FROM is the appliance's end of its link, TO the end that leads to the bridge. Frames towards the
appliance pass at once. Jitter never reorders frames (netem's rate-less jitter does; TCP then
spends the link on duplicate acknowledgements). Stops on SIGTERM.
"""
import collections
import random
import select
import signal
import socket
import sys
import time

ETH_P_ALL = 0x0003
PACKET_OUTGOING = 4


def parse(words):
    delay = jitter = loss = 0.0
    i = 0
    while i < len(words):
        w = words[i]
        if w == "delay":
            delay = float(words[i + 1].removesuffix("ms")) / 1000
            i += 2
            if i < len(words) and words[i].removesuffix("ms").replace(".", "", 1).isdigit():
                jitter = float(words[i].removesuffix("ms")) / 1000
                i += 1
        elif w == "loss":
            loss = float(words[i + 1].removesuffix("%")) / 100
            i += 2
        else:
            sys.exit(f"lan-impair: unknown netem argument {w!r} (delay MS [JITTER] | loss PERCENT)")
    return delay, jitter, loss


def open_link(name):
    s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    s.bind((name, 0))
    s.setblocking(False)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    return s


def main():
    src, dst = sys.argv[1], sys.argv[2]
    delay, jitter, loss = parse(sys.argv[3:])
    running = True

    def stop(*_):
        nonlocal running
        running = False

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    a, b = open_link(src), open_link(dst)
    queue = collections.deque()  # (due, frame) towards dst, due times never decreasing
    last_due = 0.0
    print("ready", flush=True)
    while running:
        now = time.monotonic()
        while queue and queue[0][0] <= now:
            send(b, queue.popleft()[1])
        timeout = max(0.0, queue[0][0] - now) if queue else 0.5
        try:
            ready, _, _ = select.select([a, b], [], [], timeout)
        except InterruptedError:
            continue
        for s in ready:
            while True:
                try:
                    frame, addr = s.recvfrom(65535)
                except (BlockingIOError, OSError):
                    break
                if addr[2] == PACKET_OUTGOING:
                    continue  # our own sends, seen again
                if s is b:
                    send(a, frame)
                    continue
                if loss and random.random() < loss:
                    continue
                due = time.monotonic() + delay + (random.uniform(-jitter, jitter) if jitter else 0.0)
                last_due = max(last_due, due)
                queue.append((last_due, frame))


def send(s, frame):
    while True:
        try:
            s.send(frame)
            return
        except BlockingIOError:
            # The kernel has not taken the last frames yet (a loaded machine): wait for room rather
            # than drop, or the loss is far above what was asked for.
            if not select.select([], [s], [], 0.1)[1]:
                return
        except OSError:
            return  # the link is down: the frame is lost, as on a wire


if __name__ == "__main__":
    main()
