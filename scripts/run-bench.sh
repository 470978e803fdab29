#!/usr/bin/env bash
# Builds the release build and runs the upload benchmark in it, inside a private network
# namespace, with the window on Qt's offscreen platform. The last line it prints is the median
# of the round-by-round ratios of the wizard's upload time to curl's for the same request.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target vq7310-upload-bench
QT_QPA_PLATFORM=offscreen exec tests/run_in_netns.sh build/release/bench/vq7310-upload-bench
