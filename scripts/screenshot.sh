#!/usr/bin/env bash
# Takes the README's pictures of the wizard: the adapter page, the locate page with the devices
# a search found, the confirmation, the upgrade in progress and the success page, the locate
# page in German, a search from three adapters at once, and the list while several devices are
# upgraded together. The end-to-end tests that walk through one upgrade against the
# emulated devices (in English, and in German) draw them: they run on a private virtual
# display (Xvfb, Qt's xcb platform, so the fonts are the system's) inside their own private
# network namespace, and write docs/*.png; the pictures of three adapters come from the
# end-to-end test of three networks (e2e_sites_test, built beside the others). Nothing touches the machine's own networks or
# displays. Needs root (network namespaces).
#
#   scripts/screenshot.sh [build dir]     (default: build/release, else build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/virtual-display.sh
find_e2e_program "${1:-}" german
output=docs
shots=(adapter-page locate-page confirmation upgrade-in-progress upgrade-successful)
site_shots=(three-adapters-search multi-device-upgrade)
sites_program="${test_program%/*}/e2e_sites_test"
if [ ! -x "$sites_program" ]; then
  echo "Not built yet: $sites_program (build first, e.g. cmake --preset release && cmake --build --preset release)." >&2
  exit 1
fi

start_virtual_display 1024x768

draw_pages "$test_program" \
  WizardEndToEnd.TheSearchListsTheInventoryAndAPickedDeviceIsUpgradedToGreen "$scratch" \
  "end-to-end run"
# The German run, in a folder of its own: its pages have the same names.
draw_pages "$german_program" \
  GermanEndToEnd.TheWholeUpgradeReadsGermanFromTheAdapterPageToTheOutcome "$scratch/de" \
  "German end-to-end run"
# Three adapters: the search from all of them, and several devices upgraded together.
draw_pages "$sites_program" 'CrowdEndToEnd.*' "$scratch/sites" "end-to-end run on three adapters"

mkdir -p "$output"
for shot in "${shots[@]}" de/locate-page "${site_shots[@]/#/sites/}"; do
  if [ ! -s "$scratch/$shot.png" ]; then
    echo "The run drew no $shot.png; no picture was changed." >&2
    exit 1
  fi
done
for shot in "${shots[@]}"; do
  cp "$scratch/$shot.png" "$output/$shot.png"
  echo "Wrote $output/$shot.png ($(identify -format '%wx%h' "$output/$shot.png"))."
done
for shot in "${site_shots[@]}"; do
  cp "$scratch/sites/$shot.png" "$output/$shot.png"
  echo "Wrote $output/$shot.png ($(identify -format '%wx%h' "$output/$shot.png"))."
done
cp "$scratch/de/locate-page.png" "$output/locate-page.de.png"
echo "Wrote $output/locate-page.de.png ($(identify -format '%wx%h' "$output/locate-page.de.png"))."
