#!/usr/bin/env python3
"""Runs inside the bed's PC namespace (bench/bundle.sh starts it): `fixdesk --serve` downloads a log
bundle of appliance 1 with DownloadDeviceLogs, then OpenSSH's sftp fetches the same file over the
same link. The program's time runs from the agent's "SUCCESS" to the file complete (the call's
answer); the start is taken when the file appears in the save folder, which browser mode's save
dialog allows at once: right after the program saw "SUCCESS" and opened the file on the appliance.
sftp goes through one OpenSSH connection opened beforehand, as the program keeps its own, so
neither side pays a handshake. Several runs; the last line is the median ratio, sftp time / fixdesk
time.

Usage: bundle_run.py FIXDESK MB RUNS
The bed is the one scripts/lan exec describes (FIXDESK_LAN_SCRIPT, FIXDESK_LAN_NET, FIXDESK_LAN_PREFIX)."""

import hashlib
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from return_run import ADMIN_PASSWORD, Serve, lan

APPLIANCE = 1


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def fixdesk_download(serve, serial, folder):
    """The bundle's name and the seconds from its appearance in the save folder to the call's answer."""
    answer = {}
    call = threading.Thread(target=lambda: answer.update(path=serve.call("DownloadDeviceLogs", serial)))
    before = set(os.listdir(folder))
    call.start()
    appeared = None
    while call.is_alive() and appeared is None:
        if set(os.listdir(folder)) - before:
            appeared = time.monotonic()
        else:
            time.sleep(0.002)
    call.join()
    done = time.monotonic()
    if not answer.get("path") or appeared is None:
        raise SystemExit(f"bench: DownloadDeviceLogs answered {answer.get('path')!r}")
    return os.path.basename(answer["path"]), done - appeared


SSH_OPTIONS = ["-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR"]


def ssh_master(address, control, askpass):
    """One OpenSSH connection kept open, as fixdesk keeps its own: sftp then pays no handshake."""
    env = dict(os.environ, SSH_ASKPASS=askpass, SSH_ASKPASS_REQUIRE="force")
    subprocess.run(["ssh", *SSH_OPTIONS, "-o", "ControlMaster=yes", "-o", f"ControlPath={control}", "-f", "-N",
                    f"velorinadmin@{address}"], check=True, env=env, stdin=subprocess.DEVNULL)


def sftp_download(address, control, remote, local):
    start = time.monotonic()
    subprocess.run(["sftp", "-q", *SSH_OPTIONS, "-o", f"ControlPath={control}", f"velorinadmin@{address}:{remote}",
                    local], check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    program, mb, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    net, prefix = os.environ["FIXDESK_LAN_NET"], os.environ["FIXDESK_LAN_PREFIX"]
    address, serial = f"{net}.{20 + APPLIANCE}", f"SN-{APPLIANCE:04d}"
    logs = f"/run/fixdesk-lan/{prefix}/{prefix}a{APPLIANCE}/logs"  # the appliance's --logs-dir, as scripts/lan sets it
    lan("ctl", str(APPLIANCE), json.dumps({"logs_bundle_bytes": mb * 1024 * 1024, "logs_in_progress_polls": 0,
                                           "logs_outcome": "SUCCESS"}))
    work = tempfile.mkdtemp(prefix="fixdesk-bench-")
    saved, fetched = os.path.join(work, "saved"), os.path.join(work, "sftp")
    os.mkdir(saved)
    os.mkdir(fetched)
    askpass = os.path.join(work, "askpass")
    with open(askpass, "w") as f:
        f.write(f"#!/bin/sh\necho '{ADMIN_PASSWORD}'\n")
    os.chmod(askpass, 0o700)
    os.chdir(saved)  # browser mode saves into its working folder
    control = os.path.join(work, "control")
    serve = Serve(program, os.path.join(work, "home"))
    try:
        serve.call("ConnectManual", address)
        ssh_master(address, control, askpass)
        ratios = []
        for run in range(runs):
            name, ours = fixdesk_download(serve, serial, saved)
            remote = os.path.join(logs, name)
            theirs = sftp_download(address, control, remote, os.path.join(fetched, name))
            digest = sha256(remote)
            if sha256(os.path.join(saved, name)) != digest or sha256(os.path.join(fetched, name)) != digest:
                raise SystemExit(f"bench: a copy of {name} differs from the appliance's file")
            size = os.path.getsize(remote) / 1e6
            print(f"run {run + 1}: {size:.1f} MB: fixdesk {ours:.2f} s ({size / ours:.0f} MB/s), "
                  f"sftp {theirs:.2f} s ({size / theirs:.0f} MB/s)")
            ratios.append(theirs / ours)
            for folder in (saved, fetched):
                os.remove(os.path.join(folder, name))
        print(f"bundle_ratio={statistics.median(ratios):.2f}")
    finally:
        serve.stop()
        subprocess.run(["ssh", "-o", f"ControlPath={control}", "-O", "exit", "velorinadmin@" + address], check=False,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", work], check=False)


if __name__ == "__main__":
    main()
