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

# lintian does not miss a file that is not there: each program comes with its manual page (the
# wizard's in German too), and vq7310ctl with its completion. vq7310ctl links no Qt library: it
# is the one for machines without a desktop. The wizard's package brings Qt's own catalogs,
# which translate Qt's buttons.
echo "== contents of $package"
contents=$(dpkg-deb -c "$package")
for file in usr/bin/vq7310-upgrade usr/share/man/man1/vq7310-upgrade.1.gz \
    usr/share/man/de/man1/vq7310-upgrade.1.gz \
    usr/bin/vq7310ctl usr/share/man/man1/vq7310ctl.1.gz \
    usr/share/bash-completion/completions/vq7310ctl; do
  if ! grep -q " \./$file\$" <<<"$contents"; then
    echo "the package lacks /$file" >&2
    exit 1
  fi
done
if ! dpkg-deb -f "$package" Depends | grep -q 'qt6-translations-l10n'; then
  echo "the package does not depend on qt6-translations-l10n" >&2
  exit 1
fi
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$package" "$unpacked"
if readelf -d "$unpacked/usr/bin/vq7310ctl" | grep -i 'NEEDED.*libQt'; then
  echo "vq7310ctl in the package needs a Qt library" >&2
  exit 1
fi
echo "each program with its manual page; vq7310ctl with its completion, and without Qt"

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
