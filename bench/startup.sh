#!/usr/bin/env bash
# How lean the program is when it opens no window:
#   help_vs_ssh        `fixdesk --help` against OpenSSH's `ssh -V`, the two run alternately RUNS times
#                      (default 200) in one run: the median of the pairs' ratios (wall time, spawn
#                      to exit; each pair sees the same machine load)
#   help_rss_mb        the peak resident size of `fixdesk --help` (GNU time's maximum, rounded up)
#   serve_idle_rss_mb  the resident size of browser mode (`fixdesk --serve`) once it printed its
#                      address and then sat idle for a second, in an empty network namespace (no
#                      page is loaded, but a page could start a scan)
# Needs no test bed. Run as root: bench/startup.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
fixdesk=$build/fixdesk
[[ -x $fixdesk ]] || { echo "bench: no $fixdesk; build first" >&2; exit 1; }
command -v ssh >/dev/null || { echo "bench: no ssh (openssh-client)" >&2; exit 1; }
runs=${RUNS:-200}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME=$home

python3 "$root/bench/startup_pairs.py" "$runs" "$fixdesk --help" "ssh -V"

peak_kb() {  # the largest of five peak RSS readings, in KiB
  local max=0 kb
  for _ in 1 2 3 4 5; do
    kb=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
    ((kb > max)) && max=$kb
  done
  echo "$max"
}
help_kb=$(peak_kb "$fixdesk" --help)
ssh_kb=$(peak_kb ssh -V)
echo "peak rss: fixdesk --help ${help_kb} KiB, ssh -V ${ssh_kb} KiB"

# Browser mode: started, its address awaited, then left alone for a second.
exec 3< <(exec unshare -n sh -c 'ip link set lo up; exec "$0" --serve' "$fixdesk")
serve_pid=$!
IFS= read -r line <&3
[[ $line == "Browser mode: open "* ]] || { echo "bench: browser mode said: $line" >&2; exit 1; }
sleep 1
serve_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$serve_pid/status")
serve_threads=$(awk '/^Threads:/ {print $2}' "/proc/$serve_pid/status")
kill "$serve_pid"
wait "$serve_pid" 2>/dev/null || true
echo "browser mode idle: ${serve_kb} KiB resident, ${serve_threads} threads"

mb() { echo $(( ($1 + 1023) / 1024 )); }
echo "help_vs_ssh=$(cat "$home/ratio") help_rss_mb=$(mb "$help_kb") serve_idle_rss_mb=$(mb "$serve_kb")"
