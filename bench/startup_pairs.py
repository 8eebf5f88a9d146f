# Runs two commands alternately N times (output discarded) and prints their median wall times; writes
# the median of the per-pair ratios (first / second) to $XDG_CONFIG_HOME/ratio for startup.sh.
import os
import statistics
import sys
import time

def wall(argv):
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"bench: {' '.join(argv)} failed")
    return elapsed

runs, first, second = int(sys.argv[1]), sys.argv[2].split(), sys.argv[3].split()
wall(first), wall(second)  # both from the page cache
a, b = [], []
for _ in range(runs):
    a.append(wall(first))
    b.append(wall(second))
ratio = statistics.median(x / y for x, y in zip(a, b))
print(f"{' '.join(first)}: median {statistics.median(a) * 1e3:.2f} ms; "
      f"{' '.join(second)}: median {statistics.median(b) * 1e3:.2f} ms ({runs} pairs)")
with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "ratio"), "w") as f:
    f.write(f"{ratio:.2f}")
