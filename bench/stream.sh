#!/usr/bin/env bash
# Streaming: a `cat` of a 200 MB file through a fixdesk live session into a counting callback
# against `ssh … cat > /dev/null`, both on one private sshd on 127.0.0.1 that the benchmark
# starts and stops itself. Last line: the ratio (goal ≥ 0.9).
# Run as root: bench/stream.sh [BUILD_DIR] [MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
[[ -f $build/build.ninja ]] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ssh_bench >/dev/null
exec "$build/bench/ssh_bench" stream "${2:-200}"
