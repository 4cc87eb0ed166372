#!/usr/bin/env bash
# install.sh <built program> <application folder>: copies the program into its application folder,
# puts the starter phrase library beside it when there is no "late" yet, the starter word lists when
# there is no "checks" yet, and adds a desktop menu entry.
# The menu entry and the icon go to the menu folders of the user who runs this (under sudo: of the
# user who called sudo), so the program starts from the desktop's menu in its application folder.
set -euo pipefail
src=$1
appdir=$2
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$appdir"
appdir=$(cd "$appdir" && pwd)
install -m 755 "$src" "$appdir/qinghe.new"
mv -f "$appdir/qinghe.new" "$appdir/qinghe"
if [ ! -e "$appdir/late" ] && [ -d "$here/data/late" ]; then
  cp -r "$here/data/late" "$appdir/late"
fi
# The starter word lists only when there is no "checks" yet: a list the author deleted stays deleted.
if [ ! -e "$appdir/checks" ] && [ ! -L "$appdir/checks" ] && [ -d "$here/data/checks" ]; then
  cp -r "$here/data/checks" "$appdir/checks"
fi

# Whose menu: root installing on behalf of a sudo caller writes into the caller's home and hands
# over what it made; anybody else writes into their own.
owner=
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  owner=$SUDO_USER
  data_home="$(getent passwd "$owner" | cut -d: -f6)/.local/share"
else
  data_home=${XDG_DATA_HOME:-"$HOME/.local/share"}
fi

# Creates the folder and whichever of its parents are missing; those go to the owner.
make_dir() {
  local d=$1 missing=()
  while [ ! -d "$d" ]; do
    missing+=("$d")
    d=$(dirname "$d")
  done
  mkdir -p "$1"
  if [ -n "$owner" ] && [ ${#missing[@]} -gt 0 ]; then chown "$owner": "${missing[@]}"; fi
}

# A string value of a desktop entry: backslash, tab, line breaks escaped.
entry_string() {
  local s=${1//\\/\\\\}
  s=${s//$'\t'/\\t}
  s=${s//$'\n'/\\n}
  s=${s//$'\r'/\\r}
  printf '%s' "$s"
}

# The program as the one quoted argument of Exec: inside the quotes ", `, $ and \ take a backslash,
# % is doubled, and then the whole is escaped once more as a string value.
exec_argument() {
  local s=${1//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//\`/\\\`}
  s=${s//\$/\\\$}
  s=${s//%/%%}
  entry_string "\"$s\""
}

apps="$data_home/applications"
icons="$data_home/icons/hicolor/scalable/apps"
make_dir "$apps"
make_dir "$icons"
install -m 644 "$here/data/icons/qinghe.svg" "$icons/qinghe.svg"
entry=$(mktemp "$apps/.qinghe.desktop.XXXXXX")
cat >"$entry" <<EOF
[Desktop Entry]
Type=Application
Version=1.4
Name=青禾写作
Name[zh_CN]=青禾写作
GenericName=Writing Assistant
GenericName[zh_CN]=写作辅助软件
Comment=Write long Chinese fiction: works library, auto-save, phrase library, reading aloud
Comment[zh_CN]=长篇小说写作辅助：作品库、自动保存、快速写作词条、朗读
Exec=$(exec_argument "$appdir/qinghe") %F
Path=$(entry_string "$appdir")
Icon=qinghe
Terminal=false
StartupWMClass=qinghe
Categories=Office;WordProcessor;
Keywords=writing;novel;fiction;写作;小说;
MimeType=text/plain;
EOF
chmod 644 "$entry"
mv -f "$entry" "$apps/qinghe.desktop"
if [ -n "$owner" ]; then chown "$owner": "$apps/qinghe.desktop" "$icons/qinghe.svg"; fi
echo "Installed $appdir/qinghe; menu entry $apps/qinghe.desktop"
