#!/usr/bin/env bash
# Runs the upload benchmark inside a private network namespace. The last line it prints is
# the ratio of the wizard's upload time to curl's for the same request.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:-build/default/bench/vq7310-upload-bench}
exec tests/run_in_netns.sh "$bench"
