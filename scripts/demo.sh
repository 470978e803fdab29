#!/usr/bin/env bash
# Opens the wizard on the user's display next to emulated VQ7310 devices, both in private
# network namespaces joined by a virtual cable: the computer's side (vq7310-pc, 10.213.0.1) and
# the devices' side (vq7310-dev, 10.213.0.2 to 10.213.0.10), where the emulator plays its
# inventory: devices older, equal and newer than the carried image, one with an unknown
# version, a password-protected one (password "demo7310"), another model, a foreign MAC prefix,
# one that fails the probe and one that answers late (see vq7310-emulator --help). A search
# lists six of them. Nothing touches the machine's own networks. The namespaces go away when
# the wizard closes, or on Ctrl+C.
set -euo pipefail
build=${1:-build/release}
emulator="$build/tools/emulator/vq7310-emulator"
wizard="$build/app/vq7310-upgrade"

pc_ns=vq7310-pc
dev_ns=vq7310-dev
pc_if=vq7310-pc0
dev_if=vq7310-dev0
pc_address=10.213.0.1
dev_address=10.213.0.2
# The inventory's further devices, on the same side of the cable.
inventory_addresses=$(seq -f 10.213.0.%g 3 10)

for program in "$emulator" "$wizard"; do
  if [ ! -x "$program" ]; then
    echo "Not built yet: $program (run ./run, or build the preset first)." >&2
    exit 1
  fi
done

# The wizard needs an X display it can reach. Its socket under /tmp/.X11-unix is reachable
# from inside the namespace.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
  cat >&2 <<'TEXT'
No X display is reachable (DISPLAY is unset, or its server does not answer), so the wizard
window cannot open. To get one:
  - run ./run from a terminal of a desktop session (X11, or Wayland with Xwayland);
  - over ssh, log in with X forwarding: ssh -X user@host, then ./run;
  - without any screen, use a virtual one: xvfb-run -a ./scripts/demo.sh build/release
TEXT
  exit 2
fi
xauthority=${XAUTHORITY:-$HOME/.Xauthority}

source "$(dirname "${BASH_SOURCE[0]}")/netns-pair.sh"

emulator_pid=
wizard_pid=
cleanup() {
  trap - EXIT INT TERM
  if [ -n "$wizard_pid" ]; then
    $sudo kill "$wizard_pid" 2>/dev/null || true
    wait "$wizard_pid" 2>/dev/null || true
  fi
  if [ -n "$emulator_pid" ]; then
    $sudo kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  netns_pair_remove
}
trap cleanup EXIT
trap 'exit 130' INT TERM

netns_pair_create

for address in $inventory_addresses; do
  $sudo ip -n "$dev_ns" addr add "$address/24" dev "$dev_if"
done

echo "Emulated VQ7310 devices at 10.213.0.2 to 10.213.0.10; the wizard's computer side is" \
  "$pc_address. The password-protected device (10.213.0.6) takes the password demo7310."
echo "To try vq7310ctl beside them, from another terminal: ${sudo:+sudo }ip netns exec $pc_ns" \
  "$build/ctl/vq7310ctl show 10.213.0.2 (list and upgrade --all search, which needs UDP port" \
  "5200: the wizard holds it past its first page)."
$sudo ip netns exec "$dev_ns" "$emulator" --address "$dev_address" --inventory &
emulator_pid=$!
sleep 0.5
if ! kill -0 "$emulator_pid" 2>/dev/null; then
  emulator_pid=
  echo "The emulator did not start." >&2
  exit 1
fi

echo "Opening the wizard on display $DISPLAY (close it to end the demo)."
# In the background, so that a signal to this script is handled at once, not after the window.
# The accessibility bus, where the session has one on a path socket, comes along too.
$sudo ip netns exec "$pc_ns" env DISPLAY="$DISPLAY" XAUTHORITY="$xauthority" QT_QPA_PLATFORM=xcb \
  ${DBUS_SESSION_BUS_ADDRESS:+DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"} \
  ${AT_SPI_BUS_ADDRESS:+AT_SPI_BUS_ADDRESS="$AT_SPI_BUS_ADDRESS"} "$wizard" &
wizard_pid=$!
status=0
wait "$wizard_pid" || status=$?
wizard_pid=
exit "$status"
