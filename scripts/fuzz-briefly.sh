#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz, clang) and runs the status page reader for about a
# minute from the seed pages. Fails when the fuzzer finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target vq7310-status-page-fuzzer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# New inputs go to a scratch copy; the seeds in the tree stay as they are.
mkdir -p "$work/corpus"
cp fuzz/corpus/* "$work/corpus/"
mkdir -p "$work/artifacts"
status=0
build/fuzz/fuzz/vq7310-status-page-fuzzer -max_total_time="$seconds" -max_len=12000 \
  -dict=fuzz/status_page.dict -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$work/corpus" >"$work/log" 2>&1 || status=$?
tail -n 20 "$work/log"
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
  echo "fuzzing found a crash:" >&2
  ls "$work/artifacts" >&2
  mkdir -p build/fuzz/crashes && cp "$work"/artifacts/* build/fuzz/crashes/ 2>/dev/null || true
  exit 1
fi
echo "fuzzing: no crash in ${seconds} s"
