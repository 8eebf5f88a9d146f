#!/usr/bin/env python3
"""Runs inside the bed's PC namespace (bench/soak.sh starts it): `fixdesk --serve` and three
appliances under a seeded random mix of a technician's work, one thing at a time, each with the
outcomes it may have. Counts what ended otherwise, and compares the program's memory, descriptors
and threads, and the commands left running on the appliances, with where they stood after a first
round of every kind of work.

Usage: soak_run.py FIXDESK SECONDS SEED
The bed is the one scripts/lan exec describes (FIXDESK_LAN_SCRIPT, FIXDESK_LAN_NET)."""

import base64
import http.client
import json
import os
import random
import socket
import subprocess
import sys
import tempfile
import threading
import time

from return_run import Serve, lan

APPLIANCES = 3
SETTLE_S = 5.0


class Soak(Serve):
    """Serve whose calls report failures instead of ending the run, and whose event stream can be
    dropped and opened again as a page reload does."""

    def __init__(self, program, home):
        super().__init__(program, home)
        self.net = os.environ["FIXDESK_LAN_NET"]
        self.home = home

    def try_call(self, op, *args, timeout=400):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        conn.request("POST", f"/api/call/{op}", body=json.dumps(list(args)),
                     headers={"Authorization": f"Bearer {self.token}", "Content-Type": "application/json"})
        resp = conn.getresponse()
        body = resp.read().decode()
        value = json.loads(body) if body else None
        return resp.status == 200, value

    def _read_events(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.port)
        self.stream = conn
        try:
            super()._read_events_on(conn)
        except (OSError, http.client.HTTPException, ValueError):
            pass  # the stream was dropped

    def reload(self):
        # The page's old stream goes; the reloaded page opens a new one within a moment.
        self.stream.sock.shutdown(socket.SHUT_RDWR)
        threading.Thread(target=self._read_events, daemon=True).start()

    def events_until(self, name, timeout, want=lambda payload: True):
        try:
            return self.wait_event(name, timeout, want)[1]
        except SystemExit:
            return None

    def seen(self, name, timeout):
        # Events such as "term:exit:…" carry no payload: that they came is all there is.
        try:
            self.wait_event(name, timeout)
            return True
        except SystemExit:
            return False


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def counts(pid):
    return {"rss_kb": rss_kb(pid), "fds": len(os.listdir(f"/proc/{pid}/fd")),
            "threads": len(os.listdir(f"/proc/{pid}/task"))}


def commands_left():
    """Processes of the admin account on the appliances other than its sshd: channels' commands."""
    out = subprocess.run(["ps", "-u", "velorinadmin", "-o", "comm="], capture_output=True, text=True).stdout
    return sum(1 for c in out.split() if not c.startswith("sshd"))


class Run:
    def __init__(self, soak, rng):
        self.s, self.rng = soak, rng
        self.ops = self.unexpected = 0
        self.moved = 0

    def serial(self, i):
        return f"SN-{i:04d}"

    def expect(self, what, ok, detail=""):
        self.ops += 1
        if not ok:
            self.unexpected += 1
            print(f"soak: unexpected: {what} {detail}", file=sys.stderr, flush=True)

    def connect(self, i):
        ok, d = self.s.try_call("Connect", self.serial(i))
        self.expect(f"connect {self.serial(i)}", ok, d)

    def operation(self, i, start, args, outcomes, during=None):
        key = self.serial(i)
        ok, err = self.s.try_call(start, key, *args)
        if not ok:
            return self.expect(f"{start} {key}", False, err)
        if during:
            during()
        done = self.s.events_until("op:done", 300, lambda op: op and op.get("key") == key)
        self.expect(f"{start} {key}", done is not None and done.get("outcome") in outcomes,
                    json.dumps(done)[:300])

    def recover(self, i):
        factory = self.rng.random() < 0.5
        if factory and self.rng.random() < 0.5:
            self.moved += 1
            lan("ctl", str(i), json.dumps({"return_address": f"{self.s.net}.{100 + self.moved % 100}"}))
        self.operation(i, "StartRecover", ["master", factory], {"succeeded"})
        lan("ctl", str(i), json.dumps({"return_address": ""}))
        if factory:  # the reinstalled appliance has a new host key: the technician forgets the old one
            self.s.try_call("ForgetHostKey", self.serial(i))
            self.connect(i)

    def reboot(self, i):
        self.operation(i, "StartReboot", [], {"succeeded"})

    def reboot_through_a_cut_link(self, i):
        def cut():
            lan("link", str(i), "down")
            time.sleep(20)
            lan("link", str(i), "up")
        self.operation(i, "StartReboot", [], {"succeeded"}, during=cut)

    def recover_while_the_api_is_silent(self, i):
        def silence():
            lan("ctl", str(i), json.dumps({"fault": {"mode": "silent", "path": "/recovery/status"}}))
            time.sleep(8)
            lan("ctl", str(i), json.dumps({"fault": None}))
        # Either it ends with lost contact or the status came back within the miss budget.
        self.operation(i, "StartRecover", ["master", False], {"failed", "succeeded"}, during=silence)
        self.until_idle(i)

    def until_idle(self, i):
        # A recovery the program lost contact with still runs on the appliance for a while.
        end = time.time() + 60
        while time.time() < end:
            ok, st = self.s.try_call("DeviceStatus", self.serial(i))
            if ok and not (st.get("recovery") or {}).get("in_progress"):
                return
            time.sleep(1)

    def bundle(self, i):
        ok, path = self.s.try_call("DownloadDeviceLogs", self.serial(i))
        self.expect(f"log bundle {self.serial(i)}", ok and path and os.path.getsize(path) > 0, path)
        if ok and path:
            os.remove(path)

    def terminal(self, i):
        ok, term = self.s.try_call("OpenTerminal", self.serial(i))
        if not ok:
            return self.expect(f"terminal {self.serial(i)}", False, term)
        if self.rng.random() < 0.5:
            self.s.reload()
        self.s.try_call("WriteTerminal", term, base64.b64encode(b"echo soak-$((6*7))\n").decode())
        seen = b""
        end = time.time() + 20
        while b"soak-42" not in seen and time.time() < end:
            data = self.s.events_until(f"term:data:{term}", end - time.time())
            if data is None:
                break
            seen += base64.b64decode(data)
        self.expect(f"terminal {self.serial(i)}", b"soak-42" in seen, seen[-200:])
        self.s.try_call("CloseTerminal", term)
        self.expect(f"terminal exit {self.serial(i)}", self.s.seen(f"term:exit:{term}", 20))

    def journal(self, i):
        ok, logs = self.s.try_call("StartLogs", self.serial(i))
        if not ok:
            return self.expect(f"journal {self.serial(i)}", False, logs)
        data = self.s.events_until(f"logs:data:{logs}", 20)
        self.expect(f"journal {self.serial(i)}", data is not None)
        self.s.try_call("StopLogs", logs)

    def network(self, i):
        ok, config = self.s.try_call("NetworkConfig", self.serial(i))
        self.expect(f"network {self.serial(i)}", ok, config)

    def status(self, i):
        ok, st = self.s.try_call("DeviceStatus", self.serial(i))
        self.expect(f"status {self.serial(i)}", ok, st)

    def every_kind(self):
        return [self.connect, self.recover, self.reboot, self.bundle, self.terminal, self.journal, self.network,
                self.status, self.reboot_through_a_cut_link, self.recover_while_the_api_is_silent]


def main():
    program, seconds, seed = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    home = tempfile.mkdtemp(prefix="fixdesk-soak-")
    soak = Soak(program, home)
    run = Run(soak, rng)
    try:
        for i in range(1, APPLIANCES + 1):
            ok, _ = soak.try_call("ConnectManual", f"{soak.net}.{20 + i}")
            if not ok:
                raise SystemExit(f"soak: cannot connect to appliance {i}")
        # A first round of every kind of work, so the figures start from a program that has done each.
        for kind in run.every_kind():
            kind(1)
        time.sleep(SETTLE_S)
        start = counts(soak.proc.pid)
        print(f"soak: start {start}", file=sys.stderr, flush=True)
        weights = [6, 3, 3, 3, 4, 3, 3, 3, 1, 1]
        end = time.time() + seconds
        while time.time() < end:
            kind = rng.choices(run.every_kind(), weights)[0]
            kind(rng.randint(1, APPLIANCES))
        for i in range(1, APPLIANCES + 1):  # every appliance is usable at the end
            run.connect(i)
            run.status(i)
        time.sleep(SETTLE_S)
        final = counts(soak.proc.pid)
        print(f"soak: end {final}", file=sys.stderr, flush=True)
        left = commands_left()
    finally:
        soak.stop()
    print(f"soak_ops={run.ops} soak_unexpected={run.unexpected} "
          f"rss_growth_mb={(final['rss_kb'] - start['rss_kb']) / 1024:.1f} fd_growth={final['fds'] - start['fds']} "
          f"thread_growth={final['threads'] - start['threads']} channels_left={left}")


if __name__ == "__main__":
    main()
