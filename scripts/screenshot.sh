#!/usr/bin/env bash
# Takes the README's pictures of the wizard: the adapter page, the locate page with the devices
# a search found, the confirmation, the upgrade in progress and the success page, and the
# locate page in German. The end-to-end tests that walk through one upgrade against the
# emulated devices (in English, and in German) draw them: they run on a private virtual
# display (Xvfb, Qt's xcb platform, so the fonts are the system's) inside their own private
# network namespace, and write docs/*.png. Nothing touches the machine's own networks or
# displays. Needs root (network namespaces).
#
#   scripts/screenshot.sh [build dir]     (default: build/release, else build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/virtual-display.sh
find_e2e_program "${1:-}" german
output=docs
shots=(adapter-page locate-page confirmation upgrade-in-progress upgrade-successful)

start_virtual_display 1024x768

draw_pages "$test_program" \
  WizardEndToEnd.TheSearchListsTheInventoryAndAPickedDeviceIsUpgradedToGreen "$scratch" \
  "end-to-end run"
# The German run, in a folder of its own: its pages have the same names.
draw_pages "$german_program" \
  GermanEndToEnd.TheWholeUpgradeReadsGermanFromTheAdapterPageToTheOutcome "$scratch/de" \
  "German end-to-end run"

mkdir -p "$output"
for shot in "${shots[@]}" de/locate-page; do
  if [ ! -s "$scratch/$shot.png" ]; then
    echo "The run drew no $shot.png; no picture was changed." >&2
    exit 1
  fi
done
for shot in "${shots[@]}"; do
  cp "$scratch/$shot.png" "$output/$shot.png"
  echo "Wrote $output/$shot.png ($(identify -format '%wx%h' "$output/$shot.png"))."
done
cp "$scratch/de/locate-page.png" "$output/locate-page.de.png"
echo "Wrote $output/locate-page.de.png ($(identify -format '%wx%h' "$output/locate-page.de.png"))."
