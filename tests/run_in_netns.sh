#!/usr/bin/env bash
# Runs a command inside a fresh, private network namespace in which loopback carries the
# computer (10.213.0.1) and the devices, and the multicast group is routed over loopback.
# Nothing in it reaches the machine's own networks, and the namespace goes away with the
# command.
#
# VQ7310_NETNS_DEVICES (default 30) is the number of device addresses: 10.213.0.2 to
# 10.213.0.254, then on at 10.213.1.1 to 10.213.1.254 and so on (never an address ending in 0
# or 255), the order in which the emulator numbers consecutive devices. Every address is local
# to loopback, so all are reachable from 10.213.0.1. One `ip -batch` sets them all up.
set -euo pipefail
devices=${VQ7310_NETNS_DEVICES:-30}
if ! [[ "$devices" =~ ^[0-9]+$ ]] || [ "$devices" -gt 60000 ]; then
  echo "run_in_netns.sh: VQ7310_NETNS_DEVICES must be a number up to 60000" >&2
  exit 2
fi
exec unshare --net -- /bin/sh -c '
  set -e
  awk -v n="$0" "BEGIN {
    print \"link set lo up\"
    print \"link set lo multicast on\"
    print \"addr add 10.213.0.1/24 dev lo\"
    net = 0; host = 2
    for (k = 0; k < n; k++) {
      printf \"addr add 10.213.%d.%d/24 dev lo\\n\", net, host
      if (++host == 255) { net++; host = 1 }
    }
    print \"route add 224.0.0.0/4 dev lo\"
  }" | ip -batch -
  exec "$@"
' "$devices" "$@"
