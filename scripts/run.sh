#!/usr/bin/env bash
# Installs what is missing, builds, installs the program into its application folder and starts it.
# The application folder (default: ~/青禾写作 of the user who runs this) holds the program and the
# author's works: Book, Data, Story, late and config.ini. Deleting the build never touches it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
user=${SUDO_USER:-$(id -un)}
home=$(getent passwd "$user" | cut -d: -f6)
appdir=${QINGHE_HOME:-"$home/青禾写作"}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQH_BENCH=OFF
cmake --build build -j"$(nproc)" --target qinghe
bash scripts/install.sh build/qinghe "$appdir"
if [ "$(id -u)" -eq 0 ] && [ "$user" != root ]; then chown -R "$user": "$appdir"; fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "青禾写作 is installed in $appdir, but there is no display to show its window on."
  echo "Start it from a desktop session: \"$appdir/qinghe\""
  exit 1
fi
if [ "$(id -u)" -eq 0 ] && [ "$user" != root ]; then
  exec sudo -u "$user" DISPLAY="${DISPLAY:-}" WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" XAUTHORITY="${XAUTHORITY:-}" "$appdir/qinghe"
fi
exec "$appdir/qinghe"
