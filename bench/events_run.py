#!/usr/bin/env python3
"""Runs inside the bed's PC namespace (bench/events.sh starts it): `fixdesk --serve` follows the
journal of appliance 1, which the simulator writes as fast as it can, while this client reads the
program's event stream over HTTP and counts the bytes of every "logs:data:" event. Figures over a
measured window after a warm-up: MB/s of journal text and events/s that reached the client, and the
growth of the program's resident memory (from /proc) from the stream's start to its end.

Usage: events_run.py FIXDESK SECONDS [LINES_PER_SECOND]
The bed is the one scripts/lan exec describes (FIXDESK_LAN_SCRIPT, FIXDESK_LAN_NET)."""

import json
import os
import socket
import sys
import tempfile
import threading
import time

from return_run import Serve, lan

APPLIANCE = 1
WARM_UP_S = 2.0
# Far beyond what the path carries: the simulator's journal then writes at its own top speed.
FLOOD_RATE = 1e9


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise SystemExit("bench: no VmRSS")


class Counter:
    """A raw reader of the event stream: events are split on blank lines, session data decoded."""

    def __init__(self, port, token):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(f"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                          f"Authorization: Bearer {token}\r\n\r\n".encode())
        self.lock = threading.Lock()
        self.bytes = self.events = 0
        self.first_line = None
        self.refused = None
        self.stop = False
        threading.Thread(target=self._read, daemon=True).start()

    def snapshot(self):
        if self.refused:
            raise SystemExit(f"bench: event stream refused: {self.refused!r}")
        with self.lock:
            return time.monotonic(), self.bytes, self.events

    def _read(self):
        raw = b""  # bytes from the socket: headers, then the chunked body
        body = b""  # the event stream itself
        headers_done = False
        while not self.stop:
            block = self.sock.recv(1 << 20)
            if not block:
                return
            raw += block
            if not headers_done:
                end = raw.find(b"\r\n\r\n")
                if end < 0:
                    continue
                if not raw.startswith(b"HTTP/1.1 200"):
                    self.refused = raw[:200]
                    return
                headers_done, raw = True, raw[end + 4:]
            while True:  # whole chunks of the chunked transfer coding
                line_end = raw.find(b"\r\n")
                if line_end < 0:
                    break
                size = int(raw[:line_end].split(b";")[0], 16)
                if len(raw) < line_end + 2 + size + 2:
                    break
                body += raw[line_end + 2:line_end + 2 + size]
                raw = raw[line_end + 2 + size + 2:]
            cut = body.rfind(b"\n\n")
            if cut < 0:
                continue
            got_bytes = got_events = 0
            for event in body[:cut].split(b"\n\n"):
                name, _, data = event.partition(b"\ndata: ")
                if not name.startswith(b"event: logs:data:"):
                    continue
                text = json.loads(data)[0]
                if self.first_line is None:
                    self.first_line = text.split("\n", 1)[0]
                got_bytes += len(text.encode())
                got_events += 1
            body = body[cut + 2:]
            with self.lock:
                self.bytes += got_bytes
                self.events += got_events


def main():
    program, seconds = sys.argv[1], float(sys.argv[2])
    rate = float(sys.argv[3]) if len(sys.argv) > 3 else FLOOD_RATE
    serial = f"SN-{APPLIANCE:04d}"
    address = f"{os.environ['FIXDESK_LAN_NET']}.{20 + APPLIANCE}"
    lan("ctl", str(APPLIANCE), json.dumps({"journal_rate": rate}))
    serve = Serve(program, tempfile.mkdtemp(prefix="fixdesk-bench-"))
    try:
        counter = Counter(serve.port, serve.token)
        serve.call("ConnectManual", address)
        rss_start = rss_mb(serve.proc.pid)
        session = serve.call("StartLogs", serial)
        time.sleep(WARM_UP_S)
        t0, b0, e0 = counter.snapshot()
        samples = []
        end = t0 + seconds
        while time.monotonic() < end:
            time.sleep(1)
            samples.append(rss_mb(serve.proc.pid))
        t1, b1, e1 = counter.snapshot()
        rss_end = rss_mb(serve.proc.pid)
        serve.call("StopLogs", session)
        counter.stop = True
        elapsed = t1 - t0
        mb_s = (b1 - b0) / 1e6 / elapsed
        ev_s = (e1 - e0) / elapsed
        print(f"{session}: {(b1 - b0) / 1e6:.1f} MB in {e1 - e0} events over {elapsed:.1f} s "
              f"({(b1 - b0) / max(1, e1 - e0):.0f} bytes/event); first line {counter.first_line!r}")
        print(f"rss: start {rss_start:.1f} MB, each second " + " ".join(f"{m:.0f}" for m in samples)
              + f", end {rss_end:.1f} MB")
        print(f"events_mb_s={mb_s:.1f} events_per_s={ev_s:.0f} rss_growth_mb={rss_end - rss_start:.1f}")
    finally:
        serve.stop()
        lan("ctl", str(APPLIANCE), json.dumps({"journal_rate": 1}))


if __name__ == "__main__":
    main()
