#!/usr/bin/env python3
"""Runs inside the bed's PC namespace (bench/return.sh starts it): drives `fixdesk --serve` through
factory-reset recoveries whose appliance comes back at a new address, and times each from the
appliance's return (the simulator's own "finished_at") to "op:done" on the event stream.

Usage: return_run.py FIXDESK APPLIANCE RUNS
The bed is the one scripts/lan exec describes (FIXDESK_LAN_SCRIPT, FIXDESK_LAN_NET)."""

import http.client
import json
import os
import queue
import re
import secrets
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from datetime import datetime

ADMIN_PASSWORD = "velorin-test-1"  # what scripts/lan gives the appliances
FOUND = re.compile(r"netscan: found (\S+) at (\S+) by ([a-zA-Z ]+):(.*)")
STEP = re.compile(r"\s*([a-zA-Z ]+?) ([0-9.]+) s")


class Serve:
    """fixdesk --serve with its events and its diagnostic lines, each stamped when it arrives."""

    def __init__(self, program, home):
        self.token = secrets.token_hex(16)
        env = dict(os.environ, XDG_CONFIG_HOME=home, FIXDESK_TOKEN=self.token, FIXDESK_ADMIN_PASSWORD=ADMIN_PASSWORD)
        self.proc = subprocess.Popen([program, "--serve"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True)
        line = self.proc.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            raise SystemExit(f"bench: fixdesk --serve did not start: {line!r}")
        self.port = int(match.group(1))
        self.events = queue.Queue()
        self.found = queue.Queue()
        threading.Thread(target=self._read_log, daemon=True).start()
        threading.Thread(target=self._read_events, daemon=True).start()

    def _read_log(self):
        for line in self.proc.stderr:
            match = FOUND.search(line)
            if match:
                self.found.put((time.time(), match))

    def _read_events(self):
        self._read_events_on(http.client.HTTPConnection("127.0.0.1", self.port))

    def _read_events_on(self, conn):
        conn.request("GET", f"/api/events?token={self.token}")
        resp = conn.getresponse()
        name = None
        for raw in resp:
            line = raw.decode().rstrip("\n")
            if line.startswith("event: "):
                name = line[7:]
            elif line.startswith("data: ") and name:
                payloads = json.loads(line[6:])
                self.events.put((time.time(), name, payloads[0] if payloads else None))
                name = None

    def call(self, op, *args):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        conn.request("POST", f"/api/call/{op}", body=json.dumps(list(args)),
                     headers={"Authorization": f"Bearer {self.token}", "Content-Type": "application/json"})
        resp = conn.getresponse()
        body = resp.read().decode()
        if resp.status != 200:
            raise SystemExit(f"bench: {op} failed ({resp.status}): {body}")
        return json.loads(body) if body else None

    def wait_event(self, name, timeout, want=lambda payload: True):
        end = time.time() + timeout
        while time.time() < end:
            try:
                at, got, data = self.events.get(timeout=end - time.time())
            except queue.Empty:
                break
            if got == name and want(data):
                return at, data
        raise SystemExit(f"bench: no {name} within {timeout} s")

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def lan(*args):
    subprocess.run([os.environ["FIXDESK_LAN_SCRIPT"], *args], check=True, stdout=subprocess.DEVNULL)


def recovery_status(address):
    conn = http.client.HTTPConnection(address, 12200, timeout=5)
    conn.request("GET", "/recovery/status")
    return json.loads(conn.getresponse().read())


def wall(rfc3339):
    return datetime.fromisoformat(rfc3339.replace("Z", "+00:00")).timestamp()


def one_run(serve, appliance, serial, new_address):
    lan("ctl", str(appliance), json.dumps({"return_address": new_address}))
    serve.call("StartScan")
    serve.wait_event("scan:done", 120)
    devices = {d["serial"]: d for d in serve.call("ListDevices")}
    print(f"  scan: {len(devices)} devices {sorted(devices)}")
    serve.call("Connect", serial)
    print(f"  connected to {serial} at {devices[serial]['addresses'][0]}")
    serve.call("StartRecover", serial, "master", True)
    mine = lambda op: op and op.get("key") == serial
    rebooting_at, _ = serve.wait_event("op:progress", 60, lambda op: mine(op) and op.get("phase") == "rebooting")
    done_at, done = serve.wait_event("op:done", 180, mine)
    if done.get("outcome") != "succeeded" or done.get("address") != new_address:
        raise SystemExit(f"bench: unexpected op:done: {json.dumps(done)}")
    back_at = wall(recovery_status(new_address)["finished_at"])
    print(f"  from the return: restart noticed {rebooting_at - back_at:+.2f} s")
    try:
        found_at, match = serve.found.get(timeout=2)
    except queue.Empty:  # a program from before the scanner logged its finds
        match = None
    if match:
        steps = {name: float(secs) for name, secs in STEP.findall(match.group(4))}
        search_start = found_at - sum(steps.values())
        # The watcher's first search starts one probe period after it noticed the restart.
        print(f"  search started {search_start - back_at:+.2f} s "
              f"(tick wait {search_start - max(back_at, rebooting_at):.2f} s): "
              + ", ".join(f"{k} {v:.2f} s" for k, v in steps.items())
              + f"; found by {match.group(3)}, op:done {max(0.0, done_at - found_at):.2f} s later")
    print(f"  return to op:done {done_at - back_at:.2f} s")
    return done_at - back_at


def main():
    program, appliance, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    net = os.environ["FIXDESK_LAN_NET"]
    serial = f"SN-{appliance:04d}"
    home = tempfile.mkdtemp(prefix="fixdesk-bench-")
    serve = Serve(program, home)
    try:
        times = []
        for run in range(runs):
            new_address = f"{net}.{150 + run}"
            print(f"run {run + 1}: {serial} returns at {new_address}")
            times.append(one_run(serve, appliance, serial, new_address))
        print(f"return_to_done_s={statistics.median(times):.2f}")
    finally:
        serve.stop()


if __name__ == "__main__":
    main()
