#!/usr/bin/env bash
# Lays out the sample model xj252mk under a scratch install root inside the
# build tree and runs the tools on it the way an administrator would.
#
# usage: run_demo.sh <install root> <voprintconf> <vopapertoollpr>
set -euo pipefail

root=$1
printconf=$2
papertool=$3
here=$(cd "$(dirname "$0")" && pwd)
model="$root/xj252mk"
bin="$root/../demo-bin"

case "$root" in
  /opt/*) echo "refusing to lay out the demo under $root" >&2; exit 1 ;;
esac

rm -rf "$model" "$bin"
mkdir -p "$model/inf" "$model/lpd" "$bin"
cp "$here"/xj252mk/inf/* "$model/inf/"
# lpd/vopapertoolcups is a stand-in for the model's program: it only logs
# what it is told.
cp "$here"/xj252mk/lpd/vopapertoolcups "$model/lpd/"
chmod 0755 "$model/lpd/vopapertoolcups"
ln -s "$printconf" "$bin/voprintconf_xj252mk"
ln -s "$papertool" "$bin/vopapertoollpr_xj252mk"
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

show() {
  echo "--- $(basename "$1") ---"
  cat "$1"
}
show_rc() { show "$rc"; }

export PATH="$bin:$PATH"
echo "Sample model xj252mk laid out under $model:"
(cd "$model" && find . -type f | sed 's|^\./|  |' | sort)
echo "lpd/vopapertoolcups is a stand-in for the model's program: it only logs"
echo "the arguments it is given, as '(stand-in vopapertoolcups [...])' lines."
echo "Per-model programs (links to the built tools, first on the PATH here):"
for program in "$(cd "$bin" && pwd)"/*; do
  echo "  $program -> $(readlink "$program")"
done

run voprintconf_xj252mk -P shelf
run voprintconf_xj252mk -P shelf -copy 3 -media "Shelf label"
show_rc
run voprintconf_xj252mk -P shelf -copy 0
show_rc

echo
echo "=== A custom label format, round trip ==="
run vopapertoollpr_xj252mk -P shelf -n "Price tag" -w 29 -h 70
show "$model/inf/voxj252mkfunc"
show "$model/inf/paperinfxj252mk"
show "$model/inf/ImagingArea"
echo
echo "\$ voprintconf_xj252mk -P shelf | tail -n 5"
voprintconf_xj252mk -P shelf | tail -n 5
run voprintconf_xj252mk -P shelf -media "Price tag"
show_rc
run vopapertoollpr_xj252mk -P shelf -d "Price tag"
show_rc
run vopapertoollpr_xj252mk -P shelf -d "Price tag"
run vopapertoollpr_xj252mk -P shelf -n "Too wide" -w 300 -h 70

echo
echo "The sample model stays under $(cd "$model" && pwd), and its per-model"
echo "programs under $(cd "$bin" && pwd). To run them yourself:"
echo "  export PATH=\"$(cd "$bin" && pwd):\$PATH\""
