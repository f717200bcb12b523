#!/usr/bin/env bash
# Installs a built tree twice, with --prefix and with DESTDIR, and checks
# what lands there: the two programs once, a relative link per chosen model
# name in sbin that runs the right tool, the plain man pages with a link per name,
# the completion with a link per name, and nothing else - above all nothing outside the prefix, where the models live.
#
# usage: install_test.sh <cmake> <build dir> <package name>
#                        "<settings tool names>" "<label tool names>"
#                        <program dir> <sbin dir> <man dir> <data dir>
# (the folders relative to the prefix, as the build chose them)
set -uo pipefail

cmake=$1
build=$2
package=$3
read -r -a printconf_names <<<"$4"
read -r -a papertool_names <<<"$5"
programs=$6
sbin=$7
man=$8
data=$9
# The per-model links point from sbin to the programs, relatively.
to_programs=$(realpath -m --relative-to="/p/$sbin" "/p/$programs")

scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The installed tree that the install rules must produce, relative to the
# prefix, with "name -> target" for links.
expected() {
  local name
  echo "$programs/vopapertoollpr"
  echo "$programs/voprintconf"
  for name in "${printconf_names[@]}"; do
    echo "$sbin/$name -> $to_programs/voprintconf"
    echo "$man/man8/$name.8 -> voprintconf.8"
    echo "$data/bash-completion/completions/$name -> $package"
  done
  for name in "${papertool_names[@]}"; do
    echo "$sbin/$name -> $to_programs/vopapertoollpr"
    echo "$man/man8/$name.8 -> vopapertoollpr.8"
    echo "$data/bash-completion/completions/$name -> $package"
  done
  echo "$data/bash-completion/completions/$package"
  echo "$man/man5/vomodel.5"
  echo "$man/man8/vopapertoollpr.8"
  echo "$man/man8/voprintconf.8"
}

# 'tree()' - Every file and link below a folder, as expected() lists them.
tree() {
  (cd "$1" && find . ! -type d | sed 's|^\./||' | while IFS= read -r path; do
    if [ -L "$path" ]; then
      echo "$path -> $(readlink "$path")"
    else
      echo "$path"
    fi
  done | LC_ALL=C sort)
}

# 'check_tree()' - The tree below a prefix, and the programs run from it.
check_tree() {
  local prefix=$1 form=$2
  diff <(expected | LC_ALL=C sort) <(tree "$prefix") >"$scratch/diff" ||
    { fail "$form: installed tree differs (< expected, > installed):"; cat "$scratch/diff"; }

  local name mode
  for name in voprintconf vopapertoollpr; do
    mode=$(stat -c %a "$prefix/$programs/$name" 2>/dev/null)
    [ "$mode" = 755 ] || fail "$form: $name has mode '$mode', not 755"
  done
  # The pages are plain, filled-in pages: the packages' tools compress them.
  for name in "$prefix/$man"/man5/vomodel.5 "$prefix/$man"/man8/vo*.8; do
    [ -L "$name" ] && continue
    if ! head -n 1 "$name" | grep -q '^\.\\" ' || ! grep -q '^\.TH VO' "$name" ||
      grep -Eq '@[A-Z_]+@' "$name"; then
      fail "$form: $name is not a plain, filled-in man page"
    fi
  done

  # Under a per-model name from the PATH, each tool answers for its model.
  local out
  if [ "${#printconf_names[@]}" -gt 0 ]; then
    name=${printconf_names[0]}
    out=$(PATH="$prefix/$sbin" "$name" 2>&1; echo "status $?")
    [ "$out" = $'Usage:\n'"$name"$' -P [printer name] <[option command] [setting]>...\n\nstatus 0' ] ||
      fail "$form: $name without arguments printed: $out"
  fi
  if [ "${#papertool_names[@]}" -gt 0 ]; then
    name=${papertool_names[0]}
    out=$(PATH="$prefix/$sbin" "$name" 2>&1; echo "status $?")
    [[ $out == *$'\t"'"$name -P "*'-d New\ Label\ Format" [enter]'*'status 0' ]] ||
      fail "$form: $name without arguments printed: $out"
  fi
}

# --prefix: everything below the given folder.
"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/log" 2>&1 ||
  { fail "cmake --install --prefix failed:"; cat "$scratch/log"; }
check_tree "$scratch/prefix" "--prefix"

# DESTDIR: everything below DESTDIR/<prefix>, and nothing beside the prefix.
DESTDIR="$scratch/stage" "$cmake" --install "$build" --prefix /usr/x >"$scratch/log" 2>&1 ||
  { fail "cmake --install with DESTDIR failed:"; cat "$scratch/log"; }
outside=$(cd "$scratch/stage" && find . -mindepth 1 ! -path ./usr ! -path ./usr/x ! -path './usr/x/*')
[ -z "$outside" ] || fail "DESTDIR: installed beside the prefix: $outside"
check_tree "$scratch/stage/usr/x" "DESTDIR"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "install: both forms give the expected tree"
