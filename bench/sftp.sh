#!/usr/bin/env bash
# SFTP: fixdesk's Download of a 200 MB file against OpenSSH's sftp client, both on one private sshd
# on 127.0.0.1 that the benchmark starts and stops itself. Last line: the ratio (goal ≥ 1.2).
# Run as root: bench/sftp.sh [BUILD_DIR] [MB]
exec "$(dirname "$0")/ssh_bench.sh" sftp "$@"
