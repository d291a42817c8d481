# Sourced by ./test, .ci/run and tools/fuzz.sh. loopback_only CMD [ARG...]
# runs CMD in a network namespace of its own that has only loopback, up:
# a connection off the machine fails at once (no route), a name look-up
# fails without waiting, nothing leaves. Windows' Xvfb started by a test is
# inside the same namespace (its abstract socket too). Without the right to
# make a namespace (unshare -n needs root), one line says so and CMD runs on
# the machine's network. Already in a namespace without other interfaces,
# CMD runs as it is.

# True when this process's namespace has no interface but lo.
loopback_only_now() {
  [ -r /proc/self/net/dev ] || return 1
  awk -F: 'NR > 2 { gsub(/ /, "", $1); if ($1 != "lo") other = 1 } END { exit other }' /proc/self/net/dev
}

loopback_only() {
  if loopback_only_now; then
    echo "isolated: this network namespace has only loopback"
    "$@"
    return
  fi
  if ! command -v ip >/dev/null; then
    echo "not isolated: the ip command (package iproute2) is missing; running on this machine's network"
    "$@"
    return
  fi
  if ! unshare -n true 2>/dev/null; then
    echo "not isolated: making a network namespace (unshare -n) is not allowed here; running on this machine's network"
    "$@"
    return
  fi
  echo "isolated: a network namespace of its own with only loopback (unshare -n)"
  unshare -n bash -c 'ip link set lo up && exec "$@"' loopback_only "$@"
}
