# models_test.cmake - The model table file and the choice of installed models.
#
# Run as: cmake -DMODELS_CMAKE=<models.cmake> -DMODELS_TSV=<models.tsv>
#               -DREADME=<README.md> -DSCRATCH=<folder> -P models_test.cmake
# Each refusal case runs this script again as a child (CHILD_TABLE set), so
# that a FATAL_ERROR of the reader can be observed.
cmake_minimum_required(VERSION 3.25)
include("${MODELS_CMAKE}")

if(DEFINED CHILD_TABLE)
  vo_read_models("${CHILD_TABLE}")
  vo_select_models("${CHILD_CHOICE}")
  return()
endif()

set(failures 0)

# 'vo_model_readme_rows()' - The README's table rows for the table read.
function(vo_model_readme_rows var)
  set(rows "")
  list(LENGTH VO_MODEL_CODES count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    vo_model_row(${index})
    set(papertool "- (not served)")
    if(tool STREQUAL "yes")
      set(papertool "`vopapertoollpr_${code}`")
    endif()
    list(APPEND rows "| ${key} | ${code} | ${display} | `voprintconf_${code}` | ${papertool} |")
  endforeach()
  set(${var} "${rows}" PARENT_SCOPE)
endfunction()

# 'expect_equal()' - Compare a result with the expected text.
function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${what}:\n  expected '${expected}'\n  actual   '${actual}'")
  endif()
endfunction()

# The real table, as the tools and the install step see it.
vo_read_models("${MODELS_TSV}")
expect_equal("keys" "${VO_MODEL_KEYS}" "230;240;250;251;252;260;261;262")
expect_equal("codes" "${VO_MODEL_CODES}"
  "xj230;xj240;xj250;xj251k;xj252mk;xj260;xj261k;xj262mkt")

# The README's table of models and program names agrees with the table
# file, row for row and in order.
vo_model_readme_rows(expected_rows)
file(STRINGS "${README}" readme_rows REGEX "^[|] [0-9][0-9][0-9] [|] [a-z0-9]+ [|]")
expect_equal("README model table" "${readme_rows}" "${expected_rows}")

# Choices of models: the names come out in table order, once each, and the
# label format tool's names leave out the model it does not serve.
set(choices
  "all|voprintconf_xj230 voprintconf_xj240 voprintconf_xj250 voprintconf_xj251k voprintconf_xj252mk voprintconf_xj260 voprintconf_xj261k voprintconf_xj262mkt|vopapertoollpr_xj240 vopapertoollpr_xj250 vopapertoollpr_xj251k vopapertoollpr_xj252mk vopapertoollpr_xj260 vopapertoollpr_xj261k vopapertoollpr_xj262mkt"
  "xj252mk|voprintconf_xj252mk|vopapertoollpr_xj252mk"
  "230|voprintconf_xj230|"
  "xj262mkt,240|voprintconf_xj240 voprintconf_xj262mkt|vopapertoollpr_xj240 vopapertoollpr_xj262mkt"
  " xj251k , 251 |voprintconf_xj251k|vopapertoollpr_xj251k")
foreach(entry IN LISTS choices)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 choice)
  list(GET parts 1 printconf)
  list(GET parts 2 papertool)
  string(REPLACE "," ";" choice_list "${choice}")
  vo_select_models("${choice}")
  string(REPLACE ";" " " got_printconf "${VO_PRINTCONF_NAMES}")
  string(REPLACE ";" " " got_papertool "${VO_PAPERTOOL_NAMES}")
  expect_equal("settings tool names for '${choice}'" "${got_printconf}" "${printconf}")
  expect_equal("label tool names for '${choice}'" "${got_papertool}" "${papertool}")
endforeach()
vo_select_models("xj262mkt;xj240")
expect_equal("semicolon choice" "${VO_SELECTED_CODES}" "xj240;xj262mkt")

# Refusals: a malformed table or an unknown model stops the configure step
# with a message that points at the fault.
set(refusals
  "230\txj230\t-\tno\n240\txj240\tXJ240|all|:2: expected 4 tab-separated fields, found 3"
  "# a comment| with [brackets]\n2300\txj230\t-\tno|all|:2: the key '2300' is not three decimal digits"
  "230\tXJ230\t-\tno|all|:1: the code 'XJ230' is not"
  "230\txj230\tX\"J\tno|all|:1: the display name"
  "230\txj230\t-\tmaybe|all|:1: the papertool field 'maybe' is not yes or no"
  "230\txj230\t-\tno\n230\txj231\t-\tno|all|:2: the key 230 is listed twice"
  "230\txj230\t-\tno\n231\txj230\t-\tno|all|:2: the code xj230 is listed twice"
  "# nothing but a comment|all|the table lists no model"
  "230\txj230\t-\tno|xj231|unknown model 'xj231'"
  "230\txj230\t-\tno|,|VO_MODELS is empty")
# (A semicolon cannot stand in this list; the bar stands in for it and is
# turned back into a semicolon in the table file.)
list(APPEND refusals "230\txj2|30\t-\tno|all|are not allowed in a row")
set(number 0)
foreach(entry IN LISTS refusals)
  math(EXPR number "${number} + 1")
  # The last two fields are the choice and the expected message; a bar in
  # what precedes them belongs to the table.
  string(REGEX MATCH "^(.*)[|]([^|]*)[|]([^|]*)$" matched "${entry}")
  set(table "${CMAKE_MATCH_1}")
  set(choice "${CMAKE_MATCH_2}")
  set(message "${CMAKE_MATCH_3}")
  string(REPLACE "|" ";" table "${table}")
  set(file "${SCRATCH}/refusal${number}.tsv")
  file(WRITE "${file}" "${table}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DMODELS_CMAKE=${MODELS_CMAKE} -DCHILD_TABLE=${file}
            "-DCHILD_CHOICE=${choice}" -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_QUIET)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(result EQUAL 0)
    message(SEND_ERROR "refusal ${number} was accepted: ${table}")
  elseif(NOT output MATCHES "FATAL_ERROR|Error" OR NOT output MATCHES "${message}")
    message(SEND_ERROR "refusal ${number}: expected '${message}' in: ${output}")
  endif()
endforeach()
