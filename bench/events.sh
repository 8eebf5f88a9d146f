#!/usr/bin/env bash
# Journal streaming end to end: the real program in browser mode follows the journal of a simulated
# appliance that writes it as fast as it can (journal_rate far above what the link carries); a
# headless client reads the HTTP event stream and counts the "logs:data:" events and their bytes.
# Prints the sustained MB/s and events/s over SECONDS after a warm-up, and the growth of the
# program's resident memory from the stream's start to its end; last line
# events_mb_s=… events_per_s=… rss_growth_mb=….
# Brings its own test bed up and down (FIXDESK_LAN_PREFIX, default fde; FIXDESK_LAN_NET, default
# 10.73.0). Run as root: bench/events.sh [BUILD_DIR] [SECONDS] [LINES_PER_SECOND]; the journal's
# rate defaults to a flood, a paced rate shows how the path batches small writes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
seconds=${2:-10}
[[ -x $build/fixdesk ]] || { echo "bench: no $build/fixdesk; build first" >&2; exit 1; }

export FIXDESK_LAN_PREFIX=${FIXDESK_LAN_PREFIX:-fde} FIXDESK_LAN_NET=${FIXDESK_LAN_NET:-10.73.0}
bed() {
  FIXDESK_BUILD=$build "$root/scripts/lan" "$@"
}
trap 'bed down >&2' EXIT
bed up 1 >&2

bed exec python3 -B "$root/bench/events_run.py" "$build/fixdesk" "$seconds" ${3:-}
