#!/usr/bin/env bash
# Draws the wizard in three looks for a person to look at: Qt's Fusion style with its light
# palette (light), with a dark palette (dark), and the light look at twice the scale (2x). Each
# look gets the pages of one upgrade against the emulated devices (the adapter page, the
# locate page with the devices a search found, all four status pictures among them, the
# confirmation, the upgrade in progress, its outcome) and the help window, the About box and
# the password prompt. As scripts/screenshot.sh does, the end-to-end test draws them on a
# private virtual display (Xvfb, Qt's xcb platform) inside its own private network namespace;
# nothing touches the machine's own networks or displays. Needs root (network namespaces).
#
#   scripts/screenshot-themes.sh [build dir] [output dir]
#       build dir:  default build/release, else build/default
#       output dir: default build/looks; the pictures go to <output dir>/<look>/*.png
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
output=${2:-build/looks}
shots=(adapter-page locate-page confirmation upgrade-in-progress upgrade-successful help
  about-box password-prompt)
looks=(light dark 2x)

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
# Large enough for the help window at twice the scale.
Xvfb "$display" -screen 0 2560x1600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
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
for look in "${looks[@]}"; do
  mkdir -p "$scratch/$look"
  chmod 777 "$scratch/$look"
  palette=$look
  scale=1
  if [ "$look" = 2x ]; then
    palette=light
    scale=2
  fi
  $sudo env DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
    VQ7310_LOOK="$palette" VQ7310_SCREENSHOT_DIR="$scratch/$look" \
    tests/run_in_netns.sh "$test_program" \
    --gtest_filter=WizardEndToEnd.TheSearchListsTheInventoryAndAPickedDeviceIsUpgradedToGreen \
    >"$scratch/$look.log" 2>&1 || {
    cat "$scratch/$look.log" >&2
    echo "The end-to-end run for the $look look failed; no picture was changed." >&2
    exit 1
  }
  for shot in "${shots[@]}"; do
    if [ ! -s "$scratch/$look/$shot.png" ]; then
      echo "The $look run drew no $shot.png; no picture was changed." >&2
      exit 1
    fi
  done
done

for look in "${looks[@]}"; do
  mkdir -p "$output/$look"
  for shot in "${shots[@]}"; do
    cp "$scratch/$look/$shot.png" "$output/$look/$shot.png"
    echo "Wrote $output/$look/$shot.png ($(identify -format '%wx%h' "$output/$look/$shot.png"))."
  done
done
