#!/usr/bin/env bash
# The terminal view in a real browser page: the real program in browser mode, Debian's headless
# chromium on its page, `cat` of a SIZE_MB text file (default 20) on appliance 1 until the prompt's
# next command answers, against the same bytes written into xterm.js from a string in the same page.
# Then, under one Xvfb, the same cat in the terminal view of the real window and through `ssh -tt` in
# xterm, a terminal emulator users know. Last lines terminal_ratio=… (the view's MB/s over xterm.js's
# own) and terminal_vs_xterm=… (xterm's time over the window's; goal ≥ 1.0).
# Brings its own test bed up and down (FIXDESK_LAN_PREFIX, default fbt; FIXDESK_LAN_NET, default
# 10.76.0). Run as root: bench/terminal.sh [BUILD_DIR] [SIZE_MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
size=${2:-20}
[[ -x $build/fixdesk ]] || { echo "bench: no $build/fixdesk; build first" >&2; exit 1; }

export FIXDESK_LAN_PREFIX=${FIXDESK_LAN_PREFIX:-fbt} FIXDESK_LAN_NET=${FIXDESK_LAN_NET:-10.76.0}
bed() {
  FIXDESK_BUILD=$build "$root/scripts/lan" "$@"
}
trap 'bed down >&2' EXIT
bed up 1 >&2

bed exec node "$root/bench/terminal_run.mjs" "$build/fixdesk" "$size"
bed exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  node "$root/bench/terminal_xterm_run.mjs" "$build/fixdesk" "$size" "$FIXDESK_LAN_NET.21" "$(bed admin-password)"
