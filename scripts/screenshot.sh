#!/usr/bin/env bash
# Takes the README's picture of the wizard's adapter page: starts the built wizard on a private
# virtual display (Xvfb) inside a private network namespace whose one adapter is the computer's
# end of a virtual cable (10.213.0.1), waits for its window and writes docs/adapter-page.png.
# Nothing touches the machine's own networks or displays. Needs root (network namespaces).
#
#   scripts/screenshot.sh [build dir]     (default: build/release, else build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-}
if [ -z "$build" ]; then
  for candidate in build/release build/default; do
    if [ -x "$candidate/app/vq7310-upgrade" ]; then
      build=$candidate
      break
    fi
  done
fi
wizard="${build:-build/release}/app/vq7310-upgrade"
if [ ! -x "$wizard" ]; then
  echo "Not built yet: $wizard (build the wizard first, e.g. cmake --preset release && cmake --build --preset release)." >&2
  exit 1
fi
output=docs/adapter-page.png
window_title="Meridel VQ7310 Upgrade Tovian"

pc_ns=vq7310-shot-pc
dev_ns=vq7310-shot-dev
pc_if=vq7310-shot0
dev_if=vq7310-shotd0
pc_address=10.213.0.1
dev_address=10.213.0.2

source "$(dirname "${BASH_SOURCE[0]}")/netns-pair.sh"

xvfb_pid=
wizard_pid=
cleanup() {
  trap - EXIT INT TERM
  if [ -n "$wizard_pid" ]; then
    $sudo kill "$wizard_pid" 2>/dev/null || true
    wait "$wizard_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  netns_pair_remove
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display number nobody uses.
display_number=
for n in $(seq 73 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display_number=$n
    break
  fi
done
if [ -z "$display_number" ]; then
  echo "No free X display number." >&2
  exit 1
fi
display=":$display_number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do
  if xdpyinfo -display "$display" >/dev/null 2>&1; then
    break
  fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    xvfb_pid=
    echo "Xvfb did not start on $display." >&2
    exit 1
  fi
  sleep 0.1
done

netns_pair_create

# The display's socket under /tmp/.X11-unix is reachable from inside the namespace.
$sudo ip netns exec "$pc_ns" env DISPLAY="$display" QT_QPA_PLATFORM=xcb "$wizard" >/dev/null 2>&1 &
wizard_pid=$!

window_id=
for _ in $(seq 1 100); do
  window_id=$(xwininfo -display "$display" -name "$window_title" 2>/dev/null |
    awk '/^xwininfo: Window id:/ { print $4 }') || true
  if [ -n "$window_id" ]; then
    break
  fi
  if ! kill -0 "$wizard_pid" 2>/dev/null; then
    wizard_pid=
    echo "The wizard ended before its window showed." >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$window_id" ]; then
  echo "The wizard's window did not show within 10 seconds." >&2
  exit 1
fi
# Let the window finish its first paint.
sleep 1

mkdir -p "$(dirname "$output")"
import -display "$display" -window "$window_id" "PNG24:$output"
echo "Wrote $output ($(identify -format '%wx%h' "$output"))."
