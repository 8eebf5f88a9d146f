#!/usr/bin/env bash
# Log bundle download: the real program in browser mode runs DownloadDeviceLogs of a 100 MB bundle
# on a simulated appliance, timed from the agent's "SUCCESS" to the file complete, against OpenSSH's
# sftp fetching the same file over the same link. Both copies are checked against the appliance's
# file. Three runs; last line the median ratio, bundle_ratio=… (sftp time / fixdesk time).
# Brings its own test bed up and down (FIXDESK_LAN_PREFIX, default fbu; FIXDESK_LAN_NET, default
# 10.74.0). Run as root: bench/bundle.sh [BUILD_DIR] [MB] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
mb=${2:-100}
runs=${3:-3}
[[ -x $build/fixdesk ]] || { echo "bench: no $build/fixdesk; build first" >&2; exit 1; }
command -v sftp >/dev/null || { echo "bench: no sftp (openssh-client)" >&2; exit 1; }

export FIXDESK_LAN_PREFIX=${FIXDESK_LAN_PREFIX:-fbu} FIXDESK_LAN_NET=${FIXDESK_LAN_NET:-10.74.0}
bed() {
  FIXDESK_BUILD=$build "$root/scripts/lan" "$@"
}
trap 'bed down >&2' EXIT
bed up 1 >&2

bed exec python3 -B "$root/bench/bundle_run.py" "$build/fixdesk" "$mb" "$runs"
