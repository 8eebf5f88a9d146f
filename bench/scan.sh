#!/usr/bin/env bash
# Times one full `fixdesk scan` on the simulated LAN with the kernel's real neighbour timers (an
# absent address costs a full ARP timeout): wall time, time to the first appliance, and the ratio
# to the bound ⌈253/50⌉ × 3 s + 4 s (six rounds of 3-second probes, the browse running alongside).
# Brings its own test bed up and down. Run as root: bench/scan.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
[[ -x $build/fixdesk ]] || { echo "bench: no $build/fixdesk; build first" >&2; exit 1; }

bed() { FIXDESK_LAN_PREFIX=fdb FIXDESK_BUILD=$build "$root/scripts/lan" "$@"; }
trap 'bed down' EXIT
bed up 3 --real-arp

bed exec bash -c '
  set -euo pipefail
  start=$(date +%s%N) first="" records=0 serials=()
  while IFS= read -r line; do
    now=$(date +%s%N)
    [[ -z $first ]] && first=$now
    records=$((records + 1))
    serials+=("$(sed -E "s/.*\"serial\":\"([^\"]*)\".*/\1/" <<<"$line")")
  done < <("$1" scan)
  end=$(date +%s%N)
  distinct=$(printf "%s\n" "${serials[@]}" | sort -u | grep -c . || true)
  bound_ms=$(( (253 + 49) / 50 * 3000 + 4000 ))
  wall_ms=$(( (end - start) / 1000000 ))
  first_ms=$(( first ? (first - start) / 1000000 : -1 ))
  printf "scan: %d records, %d appliances\n" "$records" "$distinct"
  printf "wall time:            %d.%03d s\n" $((wall_ms / 1000)) $((wall_ms % 1000))
  printf "first appliance after %d.%03d s\n" $((first_ms / 1000)) $((first_ms % 1000))
  printf "bound:                %d s (ceil(253/50) x 3 s + 4 s)\n" $((bound_ms / 1000))
  printf "ratio wall/bound:     %d.%02d\n" $((wall_ms * 100 / bound_ms / 100)) $((wall_ms * 100 / bound_ms % 100))
' bench "$build/fixdesk"
