# deb_installed_size_test.cmake - The Installed-Size count of
# deb_installed_size.cmake over the listing of a small packed tree: files
# rounded up to whole KiB (an empty one counts 1), each link and each
# directory 1, whatever a link points at.
#
#   cmake -DSCRATCH=<folder> -P deb_installed_size_test.cmake

set(CPACK_PACKAGE_FILES "")  # load the procedure only
include(${CMAKE_CURRENT_LIST_DIR}/deb_installed_size.cmake)

set(tree "${SCRATCH}/tree")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${tree}/usr/sbin" "${tree}/usr/libexec/tool")
string(REPEAT "x" 300000 big)
file(WRITE "${tree}/usr/libexec/tool/program" "${big}")  # 293 KiB, rounded up
file(WRITE "${tree}/usr/libexec/tool/note" "x")         # 1
file(WRITE "${tree}/usr/libexec/tool/empty" "")         # 1
foreach(name a b c d e f g h)                            # 8 links to the program
  file(CREATE_LINK ../libexec/tool/program "${tree}/usr/sbin/prog_${name}" SYMBOLIC)
endforeach()
# Directories: usr, usr/sbin, usr/libexec, usr/libexec/tool.
set(expected 307)  # 293 + 1 + 1 + 8 + 4

execute_process(COMMAND ${VO_TAR} -cf "${SCRATCH}/data.tar" ./usr WORKING_DIRECTORY "${tree}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${VO_TAR} -tvf "${SCRATCH}/data.tar" OUTPUT_VARIABLE listing
                COMMAND_ERROR_IS_FATAL ANY)
vo_installed_size(size "${listing}")
file(REMOVE_RECURSE "${SCRATCH}")
if(NOT size EQUAL expected)
  message(FATAL_ERROR "Installed-Size ${size} KiB, expected ${expected} KiB, of:\n${listing}")
endif()
