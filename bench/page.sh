#!/usr/bin/env bash
# The device list page in a real browser during a scan that announces DEVICES appliances (default 500),
# one every INTERVAL_MS (default 5, so 500 within 2.5 s; 0 sends them all in one burst). The real
# program cannot produce 500 appliances (the test bed holds a handful, and `fixdesk --serve` in an
# empty network namespace finds none), so bench/page_core.mjs stands in for it: a fake core on
# 127.0.0.1 that speaks exactly the browser-mode protocol the page uses (token, POST /api/call/<name>,
# the event stream), serves the page built here with vite, and on the page's StartScan emits
# "scan:started", one "scan:device-found" per appliance after adding it to its registry, then
# "scan:done", answering ListDevices with the registry as it grows. Headless chromium (Debian's,
# through playwright-core from frontend/node_modules; no browser is downloaded) shows the page at the
# window's 1100 × 800; everything runs in an empty network namespace. bench/page_run.mjs says how each
# figure is measured. Last line: list_render_ms (last event → the list's final render drawn, goal
# ≤ 150), max_frame_ms (longest frame during the scan, goal ≤ 50) and reads (ListDevices calls during
# the scan). FIXDESK_BENCH_VERBOSE=1 lists the long frames; FIXDESK_BENCH_SCREENSHOT=file.png saves
# the page at the end. Needs frontend/node_modules (scripts/setup).
# Run as root, or as a user allowed user namespaces: bench/page.sh [DEVICES] [INTERVAL_MS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
devices=${1:-500}
interval=${2:-5}
# Time from "scan:started" to the first announcement, as the first probes take.
lead_ms=500
[[ -d $root/frontend/node_modules/playwright-core ]] || { echo "bench: no frontend/node_modules; run scripts/setup" >&2; exit 1; }
[[ -x /usr/bin/chromium ]] || { echo "bench: no /usr/bin/chromium" >&2; exit 1; }

# shellcheck source=bench/empty_netns.sh
source "$root/bench/empty_netns.sh"
in_empty_netns "$0" "$devices" "$interval"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$root/frontend" && npx vite build --outDir "$tmp/dist" --emptyOutDir --logLevel error)
node "$root/bench/page_run.mjs" "$tmp/dist" "$devices" "$interval" "$lead_ms" ${FIXDESK_BENCH_SCREENSHOT:+"$FIXDESK_BENCH_SCREENSHOT"}
