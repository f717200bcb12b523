# shellcheck shell=bash
# vo-completion.bash - Bash completion for the per-model programs of the label
# printer driver: voprintconf_<code> (settings tool) and vopapertoollpr_<code>
# (label format tool).
#
# Installed once, with a link named after every per-model program, so that
# bash-completion loads it when such a command is first completed; it can
# also be sourced by hand. Nothing here knows the models: the settings tool's
# options and values come from its own full listing (voprintconf_<code> -P
# <printer>), which only reads the model's files, with -copy and -cutlabel,
# which the listing leaves out; an option already on the line is not offered
# again;
# printer names come from `lpstat -a` where that command exists. The label
# format tool's -d offers the model's custom label formats as the settings
# tool of the same model lists them.

# '_vo_dequote()' - The text that a shell word stands for, as far as it has
# been typed: quotes removed, backslash escapes resolved, a leading ~/ taken
# as the home folder. Nothing is expanded or run. Sets _vo_text.
_vo_dequote() {
  local word=$1 quote='' c i
  _vo_text=
  if [[ $word == \~/* ]]; then
    _vo_text=$HOME/
    word=${word:2}
  fi
  for ((i = 0; i < ${#word}; i++)); do
    c=${word:i:1}
    if [[ $quote == "'" ]]; then
      [[ $c == "'" ]] && quote= || _vo_text+=$c
    elif [[ $quote == '"' ]]; then
      if [[ $c == '"' ]]; then
        quote=
      elif [[ $c == "\\" && ${word:i+1:1} == [\"\\\$\`] ]]; then
        _vo_text+=${word:i+1:1}
        ((i++))
      else
        _vo_text+=$c
      fi
    elif [[ $c == "'" || $c == '"' ]]; then
      quote=$c
    elif [[ $c == "\\" ]]; then
      ((i++))
      _vo_text+=${word:i:1}
    else
      _vo_text+=$c
    fi
  done
}

# '_vo_add_matches()' - Offer the candidates that begin with the word being
# completed. In an unquoted word they are escaped for the shell; in a word
# that opens with a quote, readline adds nothing and they stand as they are.
_vo_add_matches() {
  local cur=$1 candidate
  shift
  _vo_dequote "$cur"
  local prefix=$_vo_text
  for candidate in "$@"; do
    [[ $candidate == "$prefix"* ]] || continue
    [[ $cur == [\'\"]* ]] || printf -v candidate '%q' "$candidate"
    COMPREPLY+=("$candidate")
  done
}

# '_vo_add_unused()' - Offer the options that begin with the word being
# completed and that no option word before it on the line gives already.
# width: how many leading characters name an option (the label format tool
# reads only two), or 0 for the whole word.
_vo_add_unused() {
  local cur=$1 width=$2 option i given
  shift 2
  local -a unused=()
  for option in "$@"; do
    given=
    for ((i = 1; i < COMP_CWORD; i += 2)); do
      if ((width > 0)); then
        [[ ${COMP_WORDS[i]:0:width} == "${option:0:width}" ]] && given=1
      else
        [[ ${COMP_WORDS[i]} == "$option" ]] && given=1
      fi
    done
    [[ $given ]] || unused+=("$option")
  done
  _vo_add_matches "$cur" "${unused[@]}"
}

# '_vo_printers()' - Offer the printers that `lpstat -a` names, if it exists.
_vo_printers() {
  type -P lpstat >/dev/null || return 0
  local name rest
  local -a printers=()
  while read -r name rest; do
    [[ $name ]] && printers+=("$name")
  done < <(lpstat -a 2>/dev/null)
  _vo_add_matches "$1" "${printers[@]}"
}

# '_vo_listing()' - Run a settings tool's full listing and read it.
#
# The listing has one header line per option (" -half  : Halftone"), then
# one line per value ("   ERROR     : Error Diffusion"), or the line
# "   numerical value" for a numeric option. The model's custom label formats
# follow the values of the last option before -rcfile, each as a value line
# with its name in both places; that option's own values are the lines that
# other options list as well (its OFF and ON), and they come first.
#
# Sets _vo_options (the options in listing order), _vo_values (values of
# each option, one per line; -media also takes the custom label names) and
# _vo_labels (the custom label names).
_vo_listing() {
  # Bytes, not characters: the listing pads names to 9 bytes.
  local LC_ALL=C
  local program=$1 printer=$2 line option='' last='' rest
  local -A lines=() seen=()
  _vo_options=()
  _vo_labels=()
  _vo_values=()
  while IFS= read -r line; do
    if [[ $line =~ ^\ (-[^ ]+) ]]; then
      option=${BASH_REMATCH[1]}
      _vo_options+=("$option")
    elif [[ $option && $line == '   '* ]]; then
      lines[$option]+=$line$'\n'
    fi
  done < <("$program" -P "$printer" </dev/null 2>/dev/null)
  ((${#_vo_options[@]} >= 2)) || return 0
  last=${_vo_options[${#_vo_options[@]} - 2]}

  local own=1 name n length
  for option in "${_vo_options[@]}"; do
    while IFS= read -r line; do
      [[ $line ]] || continue
      rest=${line:3}
      if [[ $option == "$last" ]]; then
        [[ $own && ${seen[$line]+set} ]] || own=
        if [[ ! $own ]]; then
          # A custom label line: the name padded to 9 bytes, " : ", the name.
          length=${#rest}
          if ((length >= 12 && length <= 20)); then
            name=${rest:12}
          else
            n=$(((length - 3) / 2))
            name=${rest:n+3}
          fi
          _vo_labels+=("$name")
          continue
        fi
      fi
      seen[$line]=1
      [[ $rest == *' : '* ]] || continue
      rest=${rest%%' : '*}
      rest=${rest%"${rest##*[! ]}"}
      _vo_values[$option]+=$rest$'\n'
    done <<<"${lines[$option]-}"
  done
  for name in "${_vo_labels[@]}"; do
    _vo_values[-media]+=$name$'\n'
  done
}

# '_vo_program()' - The program that a command word names, or nothing when no
# such program exists. Sets _vo_text.
_vo_program() {
  _vo_dequote "$1"
  type -P -- "$_vo_text" >/dev/null || _vo_text=
}

# '_vo_complete_printconf()' - voprintconf_<code> -P <printer> [<option> <value>]...
_vo_complete_printconf() {
  local cur=$1
  if ((COMP_CWORD == 1)); then
    _vo_add_matches "$cur" -P
    return
  fi
  [[ ${COMP_WORDS[1]} == -P ]] || return 0
  if ((COMP_CWORD == 2)); then
    _vo_printers "$cur"
    return
  fi

  local -a _vo_options=() _vo_labels=()
  local -A _vo_values=()
  _vo_program "${COMP_WORDS[0]}"
  local program=$_vo_text
  [[ $program ]] || return 0
  _vo_dequote "${COMP_WORDS[2]}"
  _vo_listing "$program" "$_vo_text"

  # A program that lists nothing is no settings tool of a model.
  ((${#_vo_options[@]} > 0)) || return 0
  # The listing leaves out -copy and -cutlabel, which the tool takes all
  # the same (each with a number).
  if ((COMP_CWORD % 2 == 1)); then
    _vo_add_unused "$cur" 0 -copy -cutlabel "${_vo_options[@]}"
    return
  fi
  local option=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $option == -rcfile ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi
  local -a values=()
  [[ ${_vo_values[$option]+set} ]] && mapfile -t values <<<"${_vo_values[$option]%$'\n'}"
  _vo_add_matches "$cur" "${values[@]}"
}

# '_vo_complete_papertool()' - vopapertoollpr_<code> -P <printer> -n <name>
# -w <width> -h <height>, or -P <printer> -d <name>, pairs in any order.
_vo_complete_papertool() {
  local cur=$1
  if ((COMP_CWORD % 2 == 1)); then
    _vo_add_unused "$cur" 2 -P -n -d -w -h
    return
  fi
  # The tool recognises an option by its first two characters.
  case ${COMP_WORDS[COMP_CWORD - 1]:0:2} in
    -P) _vo_printers "$cur" ;;
    -d)
      # The settings tool of the same model: the same name with the label
      # tool's part replaced, in the same folder or on the PATH.
      local word=${COMP_WORDS[0]}
      local base=${word##*/} folder=
      [[ $word == */* ]] && folder=${word%/*}/
      [[ $base == *vopapertoollpr* ]] || return 0
      _vo_program "$folder${base/vopapertoollpr/voprintconf}"
      local program=$_vo_text
      [[ $program ]] || return 0

      local printer=printer i
      for ((i = 1; i + 1 < COMP_CWORD; i += 2)); do
        if [[ ${COMP_WORDS[i]:0:2} == -P ]]; then
          _vo_dequote "${COMP_WORDS[i + 1]}"
          [[ $_vo_text ]] && printer=$_vo_text
        fi
      done
      local -a _vo_options=() _vo_labels=()
      local -A _vo_values=()
      _vo_listing "$program" "$printer"
      _vo_add_matches "$cur" "${_vo_labels[@]}"
      ;;
  esac
}

# '_vo_complete()' - The completion function of every per-model program.
_vo_complete() {
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]-}
  case ${COMP_WORDS[0]##*/} in
    *vopapertoollpr*) _vo_complete_papertool "$cur" ;;
    *) _vo_complete_printconf "$cur" ;;
  esac
  return 0
}

# Register for the command that bash-completion loads this file for (its
# first argument), and for every per-model program already on the PATH.
_vo_register() {
  local name
  local -a names=("$@")
  mapfile -t -O "${#names[@]}" names < <(compgen -c -- voprintconf; compgen -c -- vopapertoollpr)
  for name in "${names[@]}"; do
    case ${name##*/} in
      *voprintconf* | *vopapertoollpr*) complete -F _vo_complete -- "${name##*/}" ;;
    esac
  done
}
_vo_register "${1-}"
unset -f _vo_register
