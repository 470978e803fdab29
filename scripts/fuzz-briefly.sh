#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz, clang) and runs each of them briefly from its seeds:
# the status page reader, the banner extraction, the version reading and the discovery
# answers, about 25 s each by default (the first argument sets the seconds per target). Fails
# when a fuzzer finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-25}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target vq7310-status-page-fuzzer vq7310-banner-fuzzer \
  vq7310-version-fuzzer vq7310-answer-fuzzer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# name, seed folder, dictionary, longest input
run() {
  local name=$1 seeds=$2 dict=$3 maxlen=$4
  # New inputs go to a scratch copy; the seeds in the tree stay as they are.
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  cp "$seeds"/* "$work/$name/corpus/"
  local status=0
  echo "== $name: ${seconds} s"
  "build/fuzz/fuzz/vq7310-$name-fuzzer" -max_total_time="$seconds" -max_len="$maxlen" \
    -dict="$dict" -artifact_prefix="$work/$name/artifacts/" -print_final_stats=1 \
    "$work/$name/corpus" >"$work/$name/log" 2>&1 || status=$?
  tail -n 6 "$work/$name/log"
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/$name/artifacts")" ]; then
    echo "fuzzing $name found a crash:" >&2
    ls "$work/$name/artifacts" >&2
    mkdir -p "build/fuzz/crashes/$name"
    cp "$work/$name"/artifacts/* "build/fuzz/crashes/$name/" 2>/dev/null || true
    failed=1
  fi
}

run status-page fuzz/corpus fuzz/status_page.dict 12000
run banner tests/fixtures/banners fuzz/banner.dict 128
run version tests/fixtures/banners fuzz/version.dict 40
run answer tests/fixtures/datagrams fuzz/answer.dict 700

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "fuzzing: no crash in ${seconds} s per target"
