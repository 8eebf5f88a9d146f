#!/usr/bin/env bash
# Times how soon the core notices an appliance back from a factory reset at a new address: the real
# program in browser mode, with the kernel's real neighbour timers, runs StartScan → ListDevices →
# Connect → StartRecover(key, "master", true) while the simulator brings appliance 2 back at
# another address each run. Measured from the appliance's return (the simulator's own "finished_at",
# taken just before its link comes up) to "op:done" on the event stream; the breakdown per run comes
# from the line the scanner logs when it finds the appliance. Three runs; last line the median,
# return_to_done_s=… (goal ≤ 5 s).
# Brings its own test bed up and down (FIXDESK_LAN_PREFIX, default fdr; FIXDESK_LAN_NET, default
# 10.76.0). Run as root: bench/return.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
runs=${2:-3}
[[ -x $build/fixdesk ]] || { echo "bench: no $build/fixdesk; build first" >&2; exit 1; }

bed() {
  FIXDESK_LAN_PREFIX=${FIXDESK_LAN_PREFIX:-fdr} FIXDESK_LAN_NET=${FIXDESK_LAN_NET:-10.76.0} FIXDESK_BUILD=$build \
    "$root/scripts/lan" "$@"
}
trap 'bed down >&2' EXIT
bed up 3 --real-arp >&2

bed exec python3 "$root/bench/return_run.py" "$build/fixdesk" 2 "$runs"
