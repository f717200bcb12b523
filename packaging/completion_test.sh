#!/usr/bin/env bash
# Sources the bash completion in a non-interactive bash and checks COMPREPLY
# for a table of command lines, against the sample model laid out in a
# scratch folder. The programs are the test builds, whose install root is
# "vo-root" in the working folder; they run under per-model names from a
# folder on the PATH, beside a stand-in lpstat that names two printers.
#
# usage: completion_test.sh <completion script> <settings tool> <label tool>
#                           <sample model folder>
set -o pipefail

# The arguments as absolute paths: the test works in a scratch folder.
absolute() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s' "$PWD/$1" ;; esac; }
script=$(absolute "$1")
printconf=$(absolute "$2")
papertool=$(absolute "$3")
sample=$(absolute "$4")

export LC_ALL=C.UTF-8
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

# The sample model, with more custom label formats: a short name, one that a
# shell would run, and short and long names in UTF-8 (the listing pads names
# to nine bytes, not characters).
mkdir -p vo-root/xj252mk/inf bin
cp "$sample"/inf/* vo-root/xj252mk/inf/
cat >> vo-root/xj252mk/inf/voxj252mkfunc <<'LABELS'
VoL031D04600001/Tag
VoL0E1D04600002/$(touch pwned)
VoL051D04600003/Été
VoL0C1D04600004/Étiquette 5
LABELS
cp -R vo-root/xj252mk/inf before

ln -s "$printconf" bin/voprintconf_xj252mk
ln -s "$printconf" bin/voprintconf
ln -s "$papertool" bin/vopapertoollpr_xj252mk
cat > bin/lpstat <<'LPSTAT'
#!/bin/sh
[ "$1" = -a ] || exit 1
echo "shelf accepting requests since Wed 16 Dec 2026 10:00:00"
echo "back-room accepting requests since Wed 16 Dec 2026 10:00:00"
LPSTAT
chmod 0755 bin/lpstat
export PATH="$scratch/bin:$PATH"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$script"

# The completion must be registered for the per-model programs on the PATH,
# and for the command that bash-completion's loader names when it sources
# the file (its first argument).
for name in voprintconf_xj252mk vopapertoollpr_xj252mk; do
  complete -p "$name" >/dev/null 2>&1 || fail "no completion registered for $name"
done
# shellcheck source=/dev/null
load_as() { source "$script"; }
load_as /usr/sbin/vopapertoollpr_xj261k
complete -p vopapertoollpr_xj261k >/dev/null 2>&1 ||
  fail "no completion registered by the loader for vopapertoollpr_xj261k"
func=$(complete -p voprintconf_xj252mk 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[ -n "$func" ] || { fail "no completion function"; exit 1; }

# 'check()' - Complete the last of the words; COMPREPLY must hold the
# expected lines, in order ('' for none).
check() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$func" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]-}"
  local actual=
  ((${#COMPREPLY[@]} == 0)) || actual=$(printf '%s\n' "${COMPREPLY[@]}")
  if [[ $actual != "$expected" ]]; then
    fail "$(printf '%q ' "$@")"
    printf '  expected: %s\n' "${expected//$'\n'/ | }"
    printf '  actual:   %s\n' "${actual//$'\n'/ | }"
  fi
}

options='-copy -cutlabel -cutend -trimtape -compress -brit -cont -half -mirro -quality -reso -feed -media -collate -rcfile'
labels=$'Shelf\\ label\nTag\n\\$\\(touch\\ pwned\\)\nÉté\nÉtiquette\\ 5'

# Settings tool: -P, the printers, the listing's options with -copy and
# -cutlabel, each option's values.
check '-P' voprintconf_xj252mk ''
check $'shelf\nback-room' voprintconf_xj252mk -P ''
check 'back-room' voprintconf_xj252mk -P b
check "${options// /$'\n'}" voprintconf_xj252mk -P shelf ''
# An option already on the line is not offered again.
check $'-cutlabel\n-cutend\n-compress\n-cont\n-collate' voprintconf_xj252mk -P shelf -copy 2 -c
check $'-copy\n-compress\n-cont' voprintconf_xj252mk -P shelf -cutlabel 3 -collate OFF -co
rest=${options/-half /}
rest=${rest/-media /}
check "${rest// /$'\n'}" voprintconf_xj252mk -P shelf -half ERROR -media 62x29 ''
check '-collate' voprintconf_xj252mk -P shelf -rcfile a.rc -copy 2 -col
check $'ERROR\nBINARY\nDITHER' voprintconf_xj252mk -P shelf -half ''
check 'DITHER' voprintconf_xj252mk -P shelf -half D
check '' voprintconf_xj252mk -P shelf -brit ''
check $'OFF\nON' voprintconf_xj252mk -P shelf -collate ''
check $'62x29\n62x100\n62X1\n62X2\n62X3\n62X4' voprintconf_xj252mk -P shelf -media 62
check $'Shelf\\ label' voprintconf_xj252mk -P shelf -media Sh
check 'Shelf label' voprintconf_xj252mk -P shelf -media '"Shelf l'
check 'vo-root/xj252mk/inf/voxj252mkrc' voprintconf_xj252mk -P shelf -rcfile vo-root/xj252mk/inf/voxj252mkr
check '' voprintconf_xj252mk -x shelf ''
check '' voprintconf -P shelf ''

# Label tool: its five options (each once), the printers, and after -d the custom label
# formats as the settings tool of the same model lists them.
check $'-P\n-n\n-d\n-w\n-h' vopapertoollpr_xj252mk ''
check $'shelf\nback-room' vopapertoollpr_xj252mk -P ''
check $'-n\n-d\n-w\n-h' vopapertoollpr_xj252mk -P shelf ''
check $'-d\n-h' vopapertoollpr_xj252mk -Pfoo shelf -n Tag -w 29 ''
check '-d' vopapertoollpr_xj252mk -P shelf -n Tag -w 29 -h 70 ''
check "$labels" vopapertoollpr_xj252mk -P shelf -d ''
check $'Shelf\\ label' vopapertoollpr_xj252mk -P shelf -d 'Shelf\ l'
check 'Shelf label' vopapertoollpr_xj252mk -d "'Sh"
check $'Été\nÉtiquette\\ 5' vopapertoollpr_xj252mk -P shelf -d É
check 'Tag' vopapertoollpr_xj252mk -Pfoo shelf -dx T
check 'Tag' "$scratch/bin/vopapertoollpr_xj252mk" -P shelf -d T
check '' vopapertoollpr_xj252mk -P shelf -w ''
check '' vopapertoollpr_xj252mk -P shelf -n ''

# Completing runs the settings tool's listing only: no label name is run as
# a command, and the model's files stay byte-identical.
[ ! -e pwned ] || fail "a label name was run as a command"
diff -r before vo-root/xj252mk/inf >/dev/null || fail "completing changed the model's files"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "completion: all cases pass"
