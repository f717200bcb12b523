# deb_installed_size_test.cmake - The Installed-Size count of
# deb_installed_size.cmake over a small tree: files rounded up to whole KiB
# (an empty one counts 1), each link and each directory 1, whatever a link
# points at, and the control folder not at all.
#
#   cmake -DSCRATCH=<folder> -P deb_installed_size_test.cmake

set(CPACK_PACKAGE_FILES "")  # load the procedure only
include(${CMAKE_CURRENT_LIST_DIR}/deb_installed_size.cmake)

set(tree "${SCRATCH}/tree")
file(REMOVE_RECURSE "${tree}")
file(MAKE_DIRECTORY "${tree}/DEBIAN" "${tree}/usr/sbin" "${tree}/usr/libexec/tool")
string(REPEAT "x" 300000 big)
file(WRITE "${tree}/usr/libexec/tool/program" "${big}")  # 293 KiB, rounded up
file(WRITE "${tree}/usr/libexec/tool/note" "x")         # 1
file(WRITE "${tree}/usr/libexec/tool/empty" "")         # 1
foreach(name a b c d e f g h)                            # 8 links to the program
  file(CREATE_LINK ../libexec/tool/program "${tree}/usr/sbin/prog_${name}" SYMBOLIC)
endforeach()
file(WRITE "${tree}/DEBIAN/control" "${big}")            # not counted
# Directories: the top, usr, usr/sbin, usr/libexec, usr/libexec/tool.
set(expected 308)  # 293 + 1 + 1 + 8 + 5

vo_installed_size(size "${tree}")
file(REMOVE_RECURSE "${tree}")
if(NOT size EQUAL expected)
  message(FATAL_ERROR "Installed-Size ${size} KiB, expected ${expected} KiB")
endif()
