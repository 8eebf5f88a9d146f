#!/usr/bin/env bash
# SFTP: fixdesk's Download of a 200 MB file against OpenSSH's sftp client, both on one private sshd
# on 127.0.0.1 that the benchmark starts and stops itself. Last line: the ratio (goal ≥ 1.2).
# Run as root: bench/sftp.sh [BUILD_DIR] [MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${FIXDESK_BUILD:-build}}
[[ $build = /* ]] || build=$root/$build
[[ -f $build/build.ninja ]] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ssh_bench >/dev/null
exec "$build/bench/ssh_bench" sftp "${2:-200}"
