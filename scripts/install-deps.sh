#!/usr/bin/env bash
# Installs every Debian package the build, the wizard and the tests need. Idempotent, and
# quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config g++ clang-14 libclang-rt-14-dev clang-format-14
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev
  qt6-l10n-tools qt6-translations-l10n python3
  xvfb xauth x11-utils x11-apps imagemagick librsvg2-bin at-spi2-core python3-pyatspi dbus-x11
  iproute2 util-linux curl libcurl4-openssl-dev dpkg-dev file
  libsystemd-dev dbus-daemon lintian libcli11-dev nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
