# Sourced by the scripts that run the wizard: two private network namespaces joined by a
# virtual cable (a veth pair), the computer's side and the device's side, with the multicast
# group routed over the cable. Nothing touches the machine's own networks.
#
# The sourcing script sets pc_ns, dev_ns, pc_if, dev_if, pc_address and dev_address first.

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

netns_pair_remove() {
  $sudo ip netns del "$pc_ns" 2>/dev/null || true
  $sudo ip netns del "$dev_ns" 2>/dev/null || true
}

netns_pair_create() {
  netns_pair_remove  # leftovers of a run that was killed outright
  $sudo ip netns add "$pc_ns"
  $sudo ip netns add "$dev_ns"
  $sudo ip link add "$pc_if" netns "$pc_ns" type veth peer name "$dev_if" netns "$dev_ns"
  local ns ifname address
  for side in "$pc_ns $pc_if $pc_address" "$dev_ns $dev_if $dev_address"; do
    read -r ns ifname address <<<"$side"
    $sudo ip -n "$ns" addr add "$address/24" dev "$ifname"
    $sudo ip -n "$ns" link set "$ifname" up
    $sudo ip -n "$ns" link set lo up
    $sudo ip -n "$ns" route add 224.0.0.0/4 dev "$ifname"
  done
}
