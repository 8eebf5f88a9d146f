#!/usr/bin/env bash
# An idle program costs nothing: browser mode with three connected appliances, a terminal and a
# journal stream open and quiet for SECONDS (default 60). Prints the program's processor time per
# minute and its threads' wake-ups per second (context switches, from /proc); last line
# idle_cpu_ms_per_min=… wakeups_per_s=… (goals ≤ 50 and ≤ 5).
# Brings its own test bed up and down (FIXDESK_LAN_PREFIX, default fdi; FIXDESK_LAN_NET, default
# 10.72.0). Run as root: bench/idle.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
seconds=${2:-60}
[[ -x $build/fixdesk ]] || { echo "bench: no $build/fixdesk; build first" >&2; exit 1; }

export FIXDESK_LAN_PREFIX=${FIXDESK_LAN_PREFIX:-fdi} FIXDESK_LAN_NET=${FIXDESK_LAN_NET:-10.72.0}
bed() {
  FIXDESK_BUILD=$build "$root/scripts/lan" "$@"
}
trap 'bed down >&2' EXIT
bed up 3 >&2
# A quiet journal: the stream stays open with nothing to carry.
for i in 1 2 3; do bed ctl "$i" '{"journal_rate": 0}' >/dev/null; done

bed exec python3 -B "$root/bench/idle_run.py" "$build/fixdesk" "$seconds"
