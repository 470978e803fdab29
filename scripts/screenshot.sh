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
find_e2e_program "${1:-}"
output=docs
shots=(adapter-page locate-page confirmation upgrade-in-progress upgrade-successful)

start_virtual_display 1024x768

$sudo env DISPLAY="$display" QT_QPA_PLATFORM=xcb VQ7310_SCREENSHOT_DIR="$scratch" \
  tests/run_in_netns.sh "$test_program" \
  --gtest_filter=WizardEndToEnd.TheSearchListsTheInventoryAndAPickedDeviceIsUpgradedToGreen \
  >"$scratch/test.log" 2>&1 || {
  cat "$scratch/test.log" >&2
  echo "The end-to-end run failed; no picture was changed." >&2
  exit 1
}

# The German run, in a folder of its own: its pages have the same names.
mkdir -p "$scratch/de"
chmod 777 "$scratch/de"
$sudo env DISPLAY="$display" QT_QPA_PLATFORM=xcb VQ7310_SCREENSHOT_DIR="$scratch/de" \
  tests/run_in_netns.sh "$german_program" \
  --gtest_filter=GermanEndToEnd.TheWholeUpgradeReadsGermanFromTheAdapterPageToTheOutcome \
  >"$scratch/test-de.log" 2>&1 || {
  cat "$scratch/test-de.log" >&2
  echo "The German end-to-end run failed; no picture was changed." >&2
  exit 1
}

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
