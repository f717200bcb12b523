# models.cmake - The model table (models.tsv) as the build sees it.
#
# The table is data: the build reads it once, generates the C++ model table
# from it, and derives from it the per-model program names that the install
# step creates. Nothing else in the build lists the models.
#
#   vo_read_models(<file>)       parse and check the table
#   vo_select_models(<choice>)   the models that the install step installs
#   vo_model_table_rows(<var>)   the rows of the C++ table, in table order

# Longest model code: the settings record holds it in a 32-byte field.
set(VO_MAX_MODEL_CODE 31)

# 'vo_read_models()' - Parse the table file and check every row.
#
# Sets, in the caller's scope, four lists in table order: VO_MODEL_KEYS,
# VO_MODEL_CODES, VO_MODEL_DISPLAYS ("-" where a model has none) and
# VO_MODEL_PAPERTOOL ("yes" or "no"). A malformed table stops the configure
# step with the file name and line number.
function(vo_read_models file)
  file(READ "${file}" text)
  # Comments are emptied (their lines still count); in the rows, semicolons
  # and brackets would break CMake's list handling of the lines.
  string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\\1" text "${text}")
  if(text MATCHES ";" OR text MATCHES "\\[" OR text MATCHES "\\]")
    message(FATAL_ERROR "${file}: the characters ; [ ] are not allowed in a row")
  endif()
  string(REPLACE "\n" ";" lines "${text}")

  set(keys "")
  set(codes "")
  set(displays "")
  set(papertool "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*$")
      continue()
    endif()
    set(where "${file}:${number}")
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL 4)
      message(FATAL_ERROR "${where}: expected 4 tab-separated fields, found ${count}")
    endif()
    list(GET fields 0 key)
    list(GET fields 1 code)
    list(GET fields 2 display)
    list(GET fields 3 tool)
    if(NOT key MATCHES "^[0-9][0-9][0-9]$")
      message(FATAL_ERROR "${where}: the key '${key}' is not three decimal digits")
    endif()
    string(LENGTH "${code}" length)
    if(NOT code MATCHES "^[a-z0-9]+$" OR length GREATER VO_MAX_MODEL_CODE)
      message(FATAL_ERROR "${where}: the code '${code}' is not 1 to ${VO_MAX_MODEL_CODE} "
                          "lower-case letters and digits")
    endif()
    # The display name becomes a C++ string literal: no quotes, no escapes.
    if(NOT display MATCHES "^(-|[A-Za-z0-9][A-Za-z0-9 ._-]*)$")
      message(FATAL_ERROR "${where}: the display name '${display}' is not - or "
                          "letters, digits, blanks, dots, hyphens and underscores")
    endif()
    if(NOT tool MATCHES "^(yes|no)$")
      message(FATAL_ERROR "${where}: the papertool field '${tool}' is not yes or no")
    endif()
    if(key IN_LIST keys)
      message(FATAL_ERROR "${where}: the key ${key} is listed twice")
    endif()
    if(code IN_LIST codes)
      message(FATAL_ERROR "${where}: the code ${code} is listed twice")
    endif()
    list(APPEND keys "${key}")
    list(APPEND codes "${code}")
    list(APPEND displays "${display}")
    list(APPEND papertool "${tool}")
  endforeach()
  if(NOT codes)
    message(FATAL_ERROR "${file}: the table lists no model")
  endif()

  set(VO_MODEL_KEYS "${keys}" PARENT_SCOPE)
  set(VO_MODEL_CODES "${codes}" PARENT_SCOPE)
  set(VO_MODEL_DISPLAYS "${displays}" PARENT_SCOPE)
  set(VO_MODEL_PAPERTOOL "${papertool}" PARENT_SCOPE)
endfunction()

# 'vo_model_row()' - Set key, code, display and tool to the fields of the
# table's row at index (display "-" for none, tool "yes" or "no").
macro(vo_model_row index)
  list(GET VO_MODEL_KEYS ${index} key)
  list(GET VO_MODEL_CODES ${index} code)
  list(GET VO_MODEL_DISPLAYS ${index} display)
  list(GET VO_MODEL_PAPERTOOL ${index} tool)
endmacro()

# 'vo_select_models()' - The models that the install step installs.
#
# The choice is "all", or model codes or keys separated by semicolons or
# commas, in any order. Sets, in the caller's scope and in table order:
# VO_SELECTED_CODES, VO_PRINTCONF_NAMES (voprintconf_<code> for every chosen
# model) and VO_PAPERTOOL_NAMES (vopapertoollpr_<code> for every chosen model
# that the label format tool serves). An unknown model stops the configure
# step.
function(vo_select_models choice)
  string(REPLACE "," ";" wanted "${choice}")
  list(TRANSFORM wanted STRIP)
  list(REMOVE_ITEM wanted "")
  if(NOT wanted)
    message(FATAL_ERROR "VO_MODELS is empty: give all, or model codes or keys")
  endif()

  set(chosen "")
  foreach(item IN LISTS wanted)
    if(item STREQUAL "all")
      set(chosen "${VO_MODEL_CODES}")
      continue()
    endif()
    list(FIND VO_MODEL_CODES "${item}" index)
    if(index LESS 0)
      list(FIND VO_MODEL_KEYS "${item}" index)
    endif()
    if(index LESS 0)
      string(REPLACE ";" " " known "${VO_MODEL_CODES}")
      message(FATAL_ERROR "VO_MODELS: unknown model '${item}' (known: all ${known})")
    endif()
    list(GET VO_MODEL_CODES ${index} code)
    list(APPEND chosen "${code}")
  endforeach()

  set(selected "")
  set(printconf "")
  set(papertool "")
  list(LENGTH VO_MODEL_CODES count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET VO_MODEL_CODES ${index} code)
    if(NOT code IN_LIST chosen)
      continue()
    endif()
    list(APPEND selected "${code}")
    list(APPEND printconf "voprintconf_${code}")
    list(GET VO_MODEL_PAPERTOOL ${index} tool)
    if(tool STREQUAL "yes")
      list(APPEND papertool "vopapertoollpr_${code}")
    endif()
  endforeach()

  set(VO_SELECTED_CODES "${selected}" PARENT_SCOPE)
  set(VO_PRINTCONF_NAMES "${printconf}" PARENT_SCOPE)
  set(VO_PAPERTOOL_NAMES "${papertool}" PARENT_SCOPE)
endfunction()

# 'vo_model_table_rows()' - The rows of the C++ model table (VoModel), one
# initialiser per line, in table order.
function(vo_model_table_rows var)
  set(rows "")
  list(LENGTH VO_MODEL_CODES count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    vo_model_row(${index})
    if(display STREQUAL "-")
      set(display "nullptr")
    else()
      set(display "\"${display}\"")
    endif()
    if(tool STREQUAL "yes")
      set(tool "true")
    else()
      set(tool "false")
    endif()
    string(APPEND rows "    {\"${key}\", \"${code}\", ${display}, ${tool}},\n")
  endforeach()
  set(${var} "${rows}" PARENT_SCOPE)
endfunction()
