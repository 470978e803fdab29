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

source scripts/virtual-display.sh
find_e2e_program "${1:-}"
output=${2:-build/looks}
shots=(adapter-page locate-page confirmation upgrade-in-progress upgrade-successful help
  about-box password-prompt)
looks=(light dark 2x)

# Large enough for the help window at twice the scale.
start_virtual_display 2560x1600

for look in "${looks[@]}"; do
  palette=$look
  scale=1
  if [ "$look" = 2x ]; then
    palette=light
    scale=2
  fi
  draw_pages "$test_program" \
    WizardEndToEnd.TheSearchListsTheInventoryAndAPickedDeviceIsUpgradedToGreen "$scratch/$look" \
    "end-to-end run for the $look look" QT_SCALE_FACTOR="$scale" VQ7310_LOOK="$palette"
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
