#!/usr/bin/env bash
# Times `fixdesk scan` on the simulated LAN with the kernel's real neighbour timers (an absent
# address costs a full ARP timeout): the wall time of one full scan and its ratio to the bound
# ⌈253/50⌉ × 3 s + 4 s (six rounds of 3-second probes, the browse running alongside), and the time
# from starting the program to its first appliance, the median of FIRST_RUNS starts (default 7),
# each stopped at its first record.
# Brings its own test bed up and down (FIXDESK_LAN_PREFIX / FIXDESK_LAN_NET choose it, default
# fdb / 10.77.0). Run as root: bench/scan.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
[[ -x $build/fixdesk ]] || { echo "bench: no $build/fixdesk; build first" >&2; exit 1; }

bed() {
  FIXDESK_LAN_PREFIX=${FIXDESK_LAN_PREFIX:-fdb} FIXDESK_LAN_NET=${FIXDESK_LAN_NET:-10.77.0} FIXDESK_BUILD=$build \
    "$root/scripts/lan" "$@"
}
trap 'bed down' EXIT
bed up 3 --real-arp

bed exec bash -c '
  set -euo pipefail
  fixdesk=$1 runs=$2
  start=$(date +%s%N) records=0 serials=()
  while IFS= read -r line; do
    records=$((records + 1))
    serials+=("$(sed -E "s/.*\"serial\":\"([^\"]*)\".*/\1/" <<<"$line")")
  done < <("$fixdesk" scan)
  end=$(date +%s%N)
  distinct=$(printf "%s\n" "${serials[@]}" | sort -u | grep -c . || true)

  # A fresh program each time: what a user who types the command waits for.
  firsts=()
  for ((i = 0; i < runs; i++)); do
    start_i=$(date +%s%N)
    exec 3< <(exec timeout 10 "$fixdesk" scan)
    pid=$!
    if IFS= read -r _ <&3; then firsts+=($(( ($(date +%s%N) - start_i) / 1000000 ))); fi
    kill "$pid" 2>/dev/null || true
    exec 3<&-
    wait "$pid" 2>/dev/null || true
  done
  first_ms=-1
  if ((${#firsts[@]})); then
    first_ms=$(printf "%s\n" "${firsts[@]}" | sort -n | sed -n "$(( (${#firsts[@]} + 1) / 2 ))p")
  fi

  bound_ms=$(( (253 + 49) / 50 * 3000 + 4000 ))
  wall_ms=$(( (end - start) / 1000000 ))
  printf "scan: %d records, %d appliances\n" "$records" "$distinct"
  printf "bound:                %d s (ceil(253/50) x 3 s + 4 s)\n" $((bound_ms / 1000))
  printf "ratio wall/bound:     %d.%02d\n" $((wall_ms * 100 / bound_ms / 100)) $((wall_ms * 100 / bound_ms % 100))
  printf "first appliance (ms) of %d starts: %s\n" "$runs" "${firsts[*]}"
  printf "first_ms=%d\n" "$first_ms"
  printf "wall_s=%d.%03d\n" $((wall_ms / 1000)) $((wall_ms % 1000))
' bench "$build/fixdesk" "${FIRST_RUNS:-7}"
