#!/usr/bin/env bash
# Builds the release build and runs every benchmark in it, each inside a private network
# namespace of its own, with the window on Qt's offscreen platform; each prints its figure last.
#  - the upload: the median of the round-by-round ratios of the wizard's upload time to curl's;
#  - the search on 300 emulated devices (about 80 s: a warm-up search and 3 rounds of a 10-second
#    search beside an idle dialog): the CPU share of the search window, the time from the click to
#    the full list of 256, and the search's peak memory and CPU beside the idle dialog's.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target vq7310-upload-bench vq7310-search-bench vq7310-emulator
export QT_QPA_PLATFORM=offscreen
echo "== upload benchmark"
tests/run_in_netns.sh build/release/bench/vq7310-upload-bench
echo "== search benchmark"
VQ7310_NETNS_DEVICES=300 tests/run_in_netns.sh build/release/bench/vq7310-search-bench
