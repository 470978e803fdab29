#!/usr/bin/env bash
# Starts an emulated VQ7310 in a private network namespace, and the wizard next to it when
# the wizard is built. Stop with Ctrl+C.
set -euo pipefail
build=${1:-build/release}
emulator="$build/tools/emulator/vq7310-emulator"
if [ ! -x "$emulator" ]; then
  echo "The emulator has not been built yet ($emulator)." >&2
  exit 1
fi
echo "Starting an emulated VQ7310 at 10.213.0.2 in a private network namespace (Ctrl+C stops it)."
echo "The wizard window is not built yet: only the emulator runs."
exec ./tests/run_in_netns.sh "$emulator" --address 10.213.0.2
