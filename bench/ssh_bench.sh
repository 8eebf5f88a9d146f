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
# The test sshd makes an account with a sudo rule for itself: it goes again, unless it was there before.
if ! id -u fdtest >/dev/null 2>&1; then trap '"$root/scripts/remove-test-account"' EXIT; fi
"$build/bench/ssh_bench" "$mode" "${3:-200}"
