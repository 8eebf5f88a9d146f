# Sourced by the benchmarks that start the page: `in_empty_netns "$0" ARGS...` runs the script again
# inside a new network namespace that holds only loopback, unless it already runs in one. What the
# interfaces say is trusted, never a marker in the environment.
in_empty_netns() {
  local links
  links=$(ip -o link show)
  if grep -qv ': lo:' <<<"$links"; then
    [[ -z ${FIXDESK_BENCH_NETNS:-} ]] || { echo "bench: not in an empty network namespace" >&2; exit 1; }
    local ns=(unshare -n)
    [[ $(id -u) = 0 ]] || ns=(unshare -rn)
    exec "${ns[@]}" env FIXDESK_BENCH_NETNS=1 "$@"
  fi
  ip link set lo up
}
