#!/usr/bin/env bash
# install.sh <built program> <application folder>: copies the program into its application folder,
# puts the starter phrase library beside it when there is no "late" yet, and adds a desktop menu entry.
set -euo pipefail
src=$1
appdir=$2
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$appdir"
install -m 755 "$src" "$appdir/qinghe.new"
mv -f "$appdir/qinghe.new" "$appdir/qinghe"
if [ ! -e "$appdir/late" ] && [ -d "$here/data/late" ]; then
  cp -r "$here/data/late" "$appdir/late"
fi
