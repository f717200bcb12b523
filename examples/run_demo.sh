#!/usr/bin/env bash
# Lays out the sample model xj252mk under a scratch install root inside the
# build tree and runs the tools on it the way an administrator would.
#
# usage: run_demo.sh <install root> <voprintconf> [<vopapertoollpr>]
set -euo pipefail

root=$1
printconf=$2
papertool=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
model="$root/xj252mk"
bin="$root/../demo-bin"

case "$root" in
  /opt/*) echo "refusing to lay out the demo under $root" >&2; exit 1 ;;
esac

rm -rf "$model" "$bin"
mkdir -p "$model/inf" "$model/lpd" "$bin"
cp "$here"/xj252mk/inf/* "$model/inf/"
ln -s "$printconf" "$bin/voprintconf_xj252mk"
rc="$model/inf/voxj252mkrc"

# Runs one command, echoing it and its exit status.
run() {
  echo
  printf '$'
  printf ' %q' "$@"
  echo
  local status=0
  "$@" || status=$?
  echo "[exit status $status]"
}

show_rc() {
  echo "--- $(basename "$rc") ---"
  cat "$rc"
}

export PATH="$bin:$PATH"
echo "Sample model xj252mk under $model"

run voprintconf_xj252mk -P shelf
run voprintconf_xj252mk -P shelf -copy 3 -media "Shelf label"
show_rc
run voprintconf_xj252mk -P shelf -copy 0
show_rc
