#!/bin/sh
# The packaged command. The program keeps everything beside itself, so it runs from the author's
# application folder, ~/青禾写作: set up on the first start (the program, the
# starter phrase library and word lists; the program makes the shelves), and after an update of the package the
# newer program replaces the copy there. Nothing else in the folder is ever written or removed.
set -eu
here=$(dirname "$(readlink -f "$0")")
program=$here/../lib/qinghe/qinghe
late=$here/../share/qinghe/late
# --help and --version are answered by the packaged program itself, with no folder set up for them.
for a in "$@"; do
  case $a in
    --) break ;;
    --help | -h | --version) exec "$program" "$@" ;;
  esac
done
# Files named relative to where the command was started: the program runs from its own folder.
options=1
for a in "$@"; do
  shift
  if [ "$options" = 1 ] && [ "$a" = -- ]; then
    options=0
  elif [ -n "$a" ] && [ "${a#/}" = "$a" ] && { [ "$options" = 0 ] || [ "${a#-}" = "$a" ]; }; then
    a=$PWD/$a
  fi
  set -- "$@" "$a"
done
home=${HOME:-}
if [ -z "$home" ]; then home=$(getent passwd "$(id -u)" | cut -d: -f6); fi
appdir=$home/青禾写作
mkdir -p "$appdir"
if ! cmp -s "$program" "$appdir/qinghe"; then
  # Copied beside and renamed over: a copy that runs keeps its file, a full disk leaves the old one.
  tmp=$(mktemp "$appdir/.qinghe.XXXXXX")
  if ! { cp "$program" "$tmp" && chmod 755 "$tmp" && mv -fT "$tmp" "$appdir/qinghe"; }; then
    rm -f "$tmp"
    if [ ! -f "$appdir/qinghe" ] || [ ! -x "$appdir/qinghe" ]; then exit 1; fi
  fi
fi
# A file named "late" counts as present, as the program's own check does.
if [ ! -e "$appdir/late" ] && [ ! -L "$appdir/late" ] && [ -d "$late" ]; then
  cp -r "$late" "$appdir/late"
fi
# The starter word lists only when there is no "checks" yet: a list the author deleted stays deleted.
checks=$here/../share/qinghe/checks
if [ ! -e "$appdir/checks" ] && [ ! -L "$appdir/checks" ] && [ -d "$checks" ]; then
  cp -r "$checks" "$appdir/checks"
fi
cd "$appdir"
exec "$appdir/qinghe" "$@"
