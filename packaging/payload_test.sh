#!/usr/bin/env bash
# Compares the payload of the RPM with the payload of the .deb built from the
# same tree: the same files and links, each with the same type, mode, owner
# and link target, and the same content but for the programs (each package
# compiles them with its distribution's flags); the same documents (the
# README and the sample model under /usr/share/doc/<package>/), compared by
# their content, since Debian compresses a document larger than 4 kB and
# Fedora does not; the RPM owns no folder but those named after the package
# and the folders below them (never /usr/sbin, /usr/share/man, ...); and
# every program name in /usr/sbin has its man page link and its completion
# link in both. What each distribution adds of its own is left out: the
# Debian changelog and copyright file, the RPM's licence folder, the
# lintian overrides and rpm's /usr/lib/.build-id links.
#
# usage: payload_test.sh <package.deb> <package.rpm>
set -uo pipefail

deb=$1
rpm=$2
package=$(dpkg-deb -f "$deb" Package) || exit 1
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The distributions' own parts of a payload.
docs="/usr/share/doc/$package"
own="^$docs/(changelog\\.Debian|copyright) |^/usr/share/doc |"
own+='^/usr/share/(licenses|lintian)(/| |$)|^/usr/lib/\.build-id(/| |$)'
# The programs, whose content is compiled differently by each distribution.
programs="^/usr/libexec/$package/"

# One line per entry: path, type (f, d or l), permission bits in octal,
# owner:group, and the link target or the SHA-256 of the content.
mkdir "$scratch/deb"
dpkg-deb -x "$deb" "$scratch/deb" || exit 1
dpkg-deb --fsys-tarfile "$deb" | tar -t -v --numeric-owner -f - |
  awk '$2 != "0/0" { print "not owned by root: " $NF }' >"$scratch/deb.owners"
(cd "$scratch/deb" && find . -mindepth 1 -printf '%P\n') | sort | while IFS= read -r path; do
  file="$scratch/deb/$path"
  if [ -L "$file" ]; then
    printf '/%s l %s root:root %s\n' "$path" "$(stat -c %a "$file")" "$(readlink "$file")"
  elif [ -d "$file" ]; then
    printf '/%s d %s root:root -\n' "$path" "$(stat -c %a "$file")"
  elif [[ /$path == "$docs"/*.gz ]]; then
    # A document that dh_compress compressed: its name and content unpacked.
    printf '/%s f %s root:root %s\n' "${path%.gz}" "$(stat -c %a "$file")" \
      "$(gzip -dc <"$file" | sha256sum | cut -d' ' -f1)"
  else
    printf '/%s f %s root:root %s\n' "$path" "$(stat -c %a "$file")" \
      "$(sha256sum <"$file" | cut -d' ' -f1)"
  fi
done | LC_ALL=C sort | grep -Ev "$own" >"$scratch/deb.list"
[ -s "$scratch/deb.owners" ] && fail "the .deb has entries not owned by root: $(cat "$scratch/deb.owners")"

# rpm --dump: path size mtime digest mode owner group config doc rdev target.
rpm -q --dump -p "$rpm" | LC_ALL=C sort | awk '{
  mode = $5; type = substr(mode, 1, length(mode) - 4)
  perm = substr(mode, length(mode) - 2)
  sub(/^0+/, "", perm)
  if (type == "012") print $1, "l", perm, $6 ":" $7, $11
  else if (type == "04") print $1, "d", perm, $6 ":" $7, "-"
  else if (type == "010") print $1, "f", perm, $6 ":" $7, $4
  else print $1, "?" mode, perm, $6 ":" $7, "-"
}' | grep -Ev "$own" >"$scratch/rpm.list"
[ -s "$scratch/rpm.list" ] || fail "the RPM lists no file"
# rpm -qlp must name the same entries as the dump.
diff <(rpm -q -l -p "$rpm" | LC_ALL=C sort | grep -Ev "$own") <(cut -d' ' -f1 "$scratch/rpm.list") >/dev/null ||
  fail "rpm -qlp and rpm --dump disagree"

# Files and links: identical in both packages, the programs' content aside.
content() { grep -v ' d ' "$1" | awk -v p="$programs" '$1 ~ p && $2 == "f" { $5 = "(program)" } { print }'; }
programs_seen=$(content "$scratch/rpm.list" | grep -c '(program)')
[ "$programs_seen" -eq 2 ] || fail "the RPM holds $programs_seen programs below /usr/libexec/$package, not 2"
if ! diff <(content "$scratch/deb.list") <(content "$scratch/rpm.list") >"$scratch/files.diff"; then
  fail "files and links differ between the .deb (<) and the RPM (>):"
  cat "$scratch/files.diff"
fi
# Documents: both hold the README and the sample model, whatever else.
for document in README.md examples/xj252mk/inf/voxj252mkfunc examples/xj252mk/lpd/vopapertoolcups; do
  grep -q "^$docs/$document f " "$scratch/rpm.list" || fail "the RPM lacks the document $document"
done
# Folders: the RPM owns exactly the .deb's folders that bear the package's
# name and the folders below them.
if ! diff <(grep ' d ' "$scratch/deb.list" | grep -E "/$package(/[^ ]*)? " || true) \
  <(grep ' d ' "$scratch/rpm.list") >"$scratch/dirs.diff"; then
  fail "the RPM's own folders are not the package's folders of the .deb (<):"
  cat "$scratch/dirs.diff"
fi

# Every program name has its man page link and its completion link.
names=0
while read -r path _; do
  name=${path#/usr/sbin/}
  names=$((names + 1))
  grep -q "^/usr/share/man/man8/$name\.8\.gz l " "$scratch/rpm.list" ||
    fail "no man page link for $name"
  grep -q "^/usr/share/bash-completion/completions/$name l 777 root:root $package\$" \
    "$scratch/rpm.list" || fail "no completion link for $name"
done < <(grep '^/usr/sbin/' "$scratch/rpm.list")
[ "$names" -gt 0 ] || fail "no program name in /usr/sbin"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "payload: the RPM and the .deb hold the same $(grep -vc ' d ' "$scratch/rpm.list") files and links" \
  "($(grep -c "^$docs/.* f " "$scratch/rpm.list") of them documents);" \
  "the RPM owns $(grep -c ' d ' "$scratch/rpm.list") folders of its own; $names program names" \
  "with man page and completion links"
