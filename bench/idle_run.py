#!/usr/bin/env python3
"""Runs inside the bed's PC namespace (bench/idle.sh starts it): `fixdesk --serve` connects to the
three appliances, opens a terminal on the first and follows the journal of the second, then stays
idle. Over the measured window it reads from /proc the program's processor time and its threads'
context switches (each a wake-up of a sleeping thread, or a thread taken off a processor).

Usage: idle_run.py FIXDESK SECONDS
The bed is the one scripts/lan exec describes (FIXDESK_LAN_SCRIPT, FIXDESK_LAN_NET)."""

import os
import sys
import tempfile
import time

from return_run import Serve

SETTLE_S = 3.0


def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    return ticks * 1000 / os.sysconf("SC_CLK_TCK")


def switches(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def main():
    program, seconds = sys.argv[1], float(sys.argv[2])
    net = os.environ["FIXDESK_LAN_NET"]
    serve = Serve(program, tempfile.mkdtemp(prefix="fixdesk-bench-"))
    try:
        serials = [serve.call("ConnectManual", f"{net}.{21 + i}")["serial"] for i in range(3)]
        terminal = serve.call("OpenTerminal", serials[0])
        logs = serve.call("StartLogs", serials[1])
        time.sleep(SETTLE_S)  # the journal's first 200 lines and the shell's prompt pass
        pid = serve.proc.pid
        cpu0, sw0, t0 = cpu_ms(pid), switches(pid), time.monotonic()
        time.sleep(seconds)
        cpu1, sw1, t1 = cpu_ms(pid), switches(pid), time.monotonic()
        serve.call("CloseTerminal", terminal)
        serve.call("StopLogs", logs)
    finally:
        serve.stop()
    minutes = (t1 - t0) / 60
    print(f"idle: {t1 - t0:.0f} s with 3 connections, a terminal and a journal stream open", file=sys.stderr)
    print(f"idle_cpu_ms_per_min={(cpu1 - cpu0) / minutes:.1f} wakeups_per_s={(sw1 - sw0) / (t1 - t0):.1f}")


if __name__ == "__main__":
    main()
