#!/usr/bin/env bash
# Key echo in the terminal of the real window against OpenSSH: one key at a time typed into the
# window's terminal (fixdesk under Xvfb, driven through WebKitWebDriver) until its echo is drawn, and
# the same through `ssh -tt` in a pseudo-terminal to the same appliance over the same link. Last line
# echo_p50_ms=… echo_p99_ms=… ssh_echo_p99_ms=… (goal: echo_p99_ms ≤ ssh_echo_p99_ms + 16).
# Brings its own test bed up and down (FIXDESK_LAN_PREFIX, default fbe; FIXDESK_LAN_NET, default
# 10.74.0). Run as root: bench/echo.sh [BUILD_DIR] [KEYS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
keys=${2:-200}
[[ -x $build/fixdesk ]] || { echo "bench: no $build/fixdesk; build first" >&2; exit 1; }

export FIXDESK_LAN_PREFIX=${FIXDESK_LAN_PREFIX:-fbe} FIXDESK_LAN_NET=${FIXDESK_LAN_NET:-10.74.0}
bed() {
  FIXDESK_BUILD=$build "$root/scripts/lan" "$@"
}
trap 'bed down >&2' EXIT
bed up 1 >&2

bed exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  node "$root/bench/echo_run.mjs" "$build/fixdesk" "$keys" "$FIXDESK_LAN_NET.21" "$(bed admin-password)"
