#!/usr/bin/env bash
# Builds the release build and runs every benchmark in it, each inside a private network
# namespace of its own, with the window on Qt's offscreen platform; each prints its figure last.
#  - the upload: the median of the round-by-round ratios of the wizard's upload time to curl's;
#  - the search on 300 emulated devices (about 80 s: a warm-up search and 3 rounds of a 10-second
#    search beside an idle dialog): the CPU share of the search window, the time from the click to
#    the full list of 256, and the search's peak memory and CPU beside the idle dialog's;
#  - vq7310ctl upgrading 64 emulated devices at once against one device alone (about 3 minutes:
#    the upgrade of 3 devices one after another, then at least 3 rounds of the two, each run about
#    20 s, on a veth pair the benchmark makes in its namespace): the wall time, CPU time and peak
#    memory of both, the time a device takes one after another, and the median ratio of the wall
#    times (64 devices to one);
#  - the window upgrading 16 emulated devices in one go against one device alone (about 30 s,
#    its clock 20 times as fast: a warm-up, then at least 3 rounds of the two, on a veth pair it
#    makes in its namespace), the median ratio of the wall times on its last line; and the window's
#    event-loop latency while 64 runs go on;
#  - a search from "All adapters" on three adapters, each a veth pair to a namespace of its own
#    with 4 emulated devices, one of which never sends its status page (about 2 minutes: 3
#    rounds of about 40 s): every device listed once with its own adapter, and the median time
#    from the click to the full list, its ratio to the 10-second window plus the page's
#    30-second limit last.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target vq7310-upload-bench vq7310-search-bench vq7310-ctl-bench \
  vq7310-many-upgrade-bench vq7310-sites-bench vq7310-emulator vq7310ctl
export QT_QPA_PLATFORM=offscreen
echo "== upload benchmark"
tests/run_in_netns.sh build/release/bench/vq7310-upload-bench
echo "== search benchmark"
VQ7310_NETNS_DEVICES=300 tests/run_in_netns.sh build/release/bench/vq7310-search-bench
echo "== vq7310ctl upgrade benchmark"
VQ7310_NETNS_DEVICES=0 tests/run_in_netns.sh build/release/bench/vq7310-ctl-bench
echo "== window upgrade benchmark"
VQ7310_NETNS_DEVICES=0 tests/run_in_netns.sh build/release/bench/vq7310-many-upgrade-bench
echo "== search from three adapters benchmark"
VQ7310_NETNS_DEVICES=0 tests/run_in_netns.sh build/release/bench/vq7310-sites-bench
