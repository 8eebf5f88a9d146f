#!/usr/bin/env bash
# A technician's day in a shorter time: browser mode and three simulated appliances under a mixed,
# seeded run of connects, recoveries (some with a factory reset and a move), reboots, log bundles,
# terminals and journal streams, network reads, page reloads in the middle of sessions, an appliance's
# link cut for 20 s and a device API that stops answering. At the end every appliance must be usable
# and the program back where it started. Last line: soak_ops=… soak_unexpected=… (goal 0)
# rss_growth_mb=… (≤ 10) fd_growth=… (0) thread_growth=… (0) channels_left=… (0).
# Brings its own test bed up and down (FIXDESK_LAN_PREFIX, default fds; FIXDESK_LAN_NET, default
# 10.71.0). Run as root: bench/soak.sh [BUILD_DIR] [SECONDS (default 1200)] [SEED (default 1)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
seconds=${2:-1200}
seed=${3:-1}
[[ -x $build/fixdesk ]] || { echo "bench: no $build/fixdesk; build first" >&2; exit 1; }

export FIXDESK_LAN_PREFIX=${FIXDESK_LAN_PREFIX:-fds} FIXDESK_LAN_NET=${FIXDESK_LAN_NET:-10.71.0}
bed() {
  FIXDESK_BUILD=$build "$root/scripts/lan" "$@"
}
trap 'bed down >&2' EXIT
bed up 3 >&2
# Quick appliances: a recovery of three one-second steps, restarts of two seconds.
for i in 1 2 3; do bed ctl "$i" '{"step_ms": 1000, "reboot_ms": 2000, "logs_bundle_bytes": 1048576}' >/dev/null; done

bed exec python3 -B "$root/bench/soak_run.py" "$build/fixdesk" "$seconds" "$seed"
