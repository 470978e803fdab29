#!/usr/bin/env bash
# Takes the README's pictures of the wizard: the adapter page, the locate page with the devices
# a search found, the confirmation, the upgrade in progress and the success page. The
# end-to-end test that walks through one upgrade against the emulated devices draws them: it
# runs on a private virtual display (Xvfb, Qt's xcb platform, so the fonts are the system's)
# inside its own private network namespace, and writes docs/*.png. Nothing touches the
# machine's own networks or displays. Needs root (network namespaces).
#
#   scripts/screenshot.sh [build dir]     (default: build/release, else build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-}
if [ -z "$build" ]; then
  for candidate in build/release build/default; do
    if [ -x "$candidate/tests/e2e/e2e_wizard_test" ]; then
      build=$candidate
      break
    fi
  done
fi
test_program="${build:-build/release}/tests/e2e/e2e_wizard_test"
if [ ! -x "$test_program" ]; then
  echo "Not built yet: $test_program (build first, e.g. cmake --preset release && cmake --build --preset release)." >&2
  exit 1
fi
output=docs
shots=(adapter-page locate-page confirmation upgrade-in-progress upgrade-successful)

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

xvfb_pid=
scratch=$(mktemp -d)
cleanup() {
  trap - EXIT INT TERM
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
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

# The display's socket under /tmp/.X11-unix is reachable from inside the namespace.
chmod 777 "$scratch"
$sudo env DISPLAY="$display" QT_QPA_PLATFORM=xcb VQ7310_SCREENSHOT_DIR="$scratch" \
  tests/run_in_netns.sh "$test_program" \
  --gtest_filter=WizardEndToEnd.TheSearchListsTheInventoryAndAPickedDeviceIsUpgradedToGreen \
  >"$scratch/test.log" 2>&1 || {
  cat "$scratch/test.log" >&2
  echo "The end-to-end run failed; no picture was changed." >&2
  exit 1
}

mkdir -p "$output"
for shot in "${shots[@]}"; do
  if [ ! -s "$scratch/$shot.png" ]; then
    echo "The run drew no $shot.png; no picture was changed." >&2
    exit 1
  fi
done
for shot in "${shots[@]}"; do
  cp "$scratch/$shot.png" "$output/$shot.png"
  echo "Wrote $output/$shot.png ($(identify -format '%wx%h' "$output/$shot.png"))."
done
