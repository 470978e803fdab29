#!/usr/bin/env bash
# Builds the Debian package the way the README does (preset release, then cpack) and checks
# it with lintian. Fails on any lintian error or warning; informational tags are shown but
# do not fail.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/vq7310-upgrade_*.deb
(cd build/release && cpack >/dev/null)
package=$(ls build/release/vq7310-upgrade_*.deb)
echo "== lintian $package"
status=0
report=$(lintian --display-info --fail-on error,warning "$package" 2>&1) || status=$?
# lintian's note that it runs as root concerns the CI machine, not the package.
printf '%s\n' "$report" | grep -v '^running with root privileges is not recommended!$' || true
if [ "$status" -ne 0 ]; then
  echo "lintian: the package has errors or warnings (exit $status)" >&2
  exit 1
fi
echo "lintian: no errors and no warnings"
