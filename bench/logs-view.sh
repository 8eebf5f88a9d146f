#!/usr/bin/env bash
# The live logs view in a real browser page: the real program in browser mode, Debian's headless
# chromium on its page, appliance 1's journal at 200 lines/s for SECONDS (default 60), then a burst
# of 20000 lines. Prints the longest and 95th-percentile frame from Chromium's timeline in each
# phase, the page's own work in a frame (its main thread's CPU time in its tasks, and their wall-clock
# time beside it) likewise, whether it still followed the newest line, and the page's heap
# once the 5000-line cap is reached; the last line has them all as name=value pairs
# (steady_p95_work_ms=… steady_max_work_ms=… … burst_max_frame_ms=… heap_growth_after_cap_mb=…).
# Brings its own test bed up and down (FIXDESK_LAN_PREFIX, default fbl; FIXDESK_LAN_NET, default
# 10.75.0). Run as root: bench/logs-view.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
seconds=${2:-60}
[[ -x $build/fixdesk ]] || { echo "bench: no $build/fixdesk; build first" >&2; exit 1; }

export FIXDESK_LAN_PREFIX=${FIXDESK_LAN_PREFIX:-fbl} FIXDESK_LAN_NET=${FIXDESK_LAN_NET:-10.75.0}
bed() {
  FIXDESK_BUILD=$build "$root/scripts/lan" "$@"
}
trap 'bed down >&2' EXIT
bed up 1 >&2

bed exec node "$root/bench/logs_view_run.mjs" "$build/fixdesk" "$seconds" 20000
