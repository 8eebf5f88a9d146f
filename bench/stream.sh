#!/usr/bin/env bash
# Streaming: a `cat` of a 200 MB file through a fixdesk live session into a counting callback
# against `ssh … cat > /dev/null`, both on one private sshd on 127.0.0.1 that the benchmark
# starts and stops itself. Last line: the ratio (goal ≥ 0.9).
# Run as root: bench/stream.sh [BUILD_DIR] [MB]
exec "$(dirname "$0")/ssh_bench.sh" stream "$@"
