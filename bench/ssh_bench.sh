#!/usr/bin/env bash
# Builds ssh_bench (release) when needed and runs one of its comparisons against OpenSSH.
# Run as root: bench/ssh_bench.sh sftp|stream [BUILD_DIR] [MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=$1
build=${2:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
[[ -f $build/build.ninja ]] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ssh_bench >/dev/null
exec "$build/bench/ssh_bench" "$mode" "${3:-200}"
