#!/usr/bin/env bash
# Runs a command inside a fresh, private network namespace in which loopback carries the
# computer (10.213.0.1) and up to 30 devices (10.213.0.2 to 10.213.0.31), and the multicast
# group is routed over loopback. Nothing in it reaches the machine's own networks, and the
# namespace goes away with the command.
set -euo pipefail
exec unshare --net -- /bin/sh -c '
  set -e
  ip link set lo up
  ip link set lo multicast on
  for i in $(seq 1 31); do ip addr add 10.213.0.$i/24 dev lo; done
  ip route add 224.0.0.0/4 dev lo
  exec "$@"
' vq7310-netns "$@"
