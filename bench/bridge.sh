#!/usr/bin/env bash
# Round trip of one small call (ListDevices) through each shell: browser mode over one kept-alive HTTP
# connection (as a browser's fetch does), and the window's script-message bridge driven from its own
# page through WebKitWebDriver under Xvfb. fixdesk runs in an empty network namespace (the page starts a
# scan when it loads) and with a configuration folder of its own. Last line: serve_rtt_ms_p50=…
# window_rtt_ms_p50=… (goal ≤ 1 ms each).
# Run as root: bench/bridge.sh [BUILD_DIR] [CALLS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
calls=${2:-1000}
[[ -x $build/fixdesk ]] || { echo "bench: no $build/fixdesk; build first" >&2; exit 1; }

# shellcheck source=bench/empty_netns.sh
source "$root/bench/empty_netns.sh"
in_empty_netns "$0" "$build" "$calls"

tmp=$(mktemp -d)
serve_pid=""
cleanup() {
  if [[ -n $serve_pid ]]; then kill "$serve_pid" 2>/dev/null || true; wait "$serve_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$tmp/config
rtt() { python3 "$root/bench/bridge_rtt.py" "$@"; }

# --- browser mode -----------------------------------------------------------------------------------
FIXDESK_TOKEN=bench "$build/fixdesk" --serve >"$tmp/serve.out" &
serve_pid=$!
for _ in $(seq 100); do
  port=$(sed -nE 's|.*http://127\.0\.0\.1:([0-9]+)/.*|\1|p' "$tmp/serve.out")
  [[ -n $port ]] && break
  sleep 0.05
done
[[ -n $port ]] || { echo "bench: fixdesk --serve did not start" >&2; exit 1; }
serve_line=$(rtt serve "$port" bench "$calls")
echo "$serve_line"
kill "$serve_pid"
wait "$serve_pid" || true
serve_pid=""

# --- window -----------------------------------------------------------------------------------------
window_line=$(xvfb-run -a -s "-screen 0 1280x1024x24" python3 "$root/bench/bridge_rtt.py" window "$build/fixdesk" "$calls")
echo "$window_line"

value() { sed -nE "s/.*$1=([0-9.]+).*/\1/p" <<<"$2"; }
echo "serve_rtt_ms_p50=$(value serve_rtt_ms_p50 "$serve_line") window_rtt_ms_p50=$(value window_rtt_ms_p50 "$window_line")"
