#!/usr/bin/env bash
# Installs what building and running need, from Debian's packages only; with --tests also what the
# tests, benchmarks and fuzz targets need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git dpkg-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-translations-l10n qt6-l10n-tools
  qt6-qpa-plugins qt6-wayland fcitx5-frontend-qt6 libgl-dev
  libespeak-ng-dev espeak-ng-data
  libmspack-dev
  libqt6sql6-sqlite libsqlite3-dev libzstd-dev libdtl-dev qt6-charts-dev libqt6opengl6-dev
  libzip-dev
  libopencc-dev libopencc-data
  fonts-noto-cjk fonts-arphic-uming fonts-dejavu-core
  qtkeychain-qt6-dev
)
if [ "${1:-}" = --tests ]; then
  packages+=(
    python3 epubcheck libbenchmark-dev
    clang libclang-rt-14-dev clang-format-14
    fcitx5 fcitx5-chinese-addons
    xvfb xdotool x11-utils x11-apps imagemagick desktop-file-utils openbox weston
    lintian appstream
    apache2 rclone openssl
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
