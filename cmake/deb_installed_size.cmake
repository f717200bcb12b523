# deb_installed_size.cmake - Run by CPack after it has made the Debian
# package (CPACK_POST_BUILD_SCRIPTS): sets the package's Installed-Size to
# what its files take.
#
# CPack adds up the size of every file it packs, and takes a symbolic link
# for the file it points at, so a package of per-model links to two programs
# claimed several times its true size. Here each entry is counted as
# dpkg-gencontrol counts it: a regular file in KiB rounded up (at least 1),
# a symbolic link or a directory as 1. The package is unpacked with
# dpkg-deb -R, its control file given the new size, and packed again with
# the same compression; nothing else in it changes.

find_program(VO_DPKG_DEB dpkg-deb REQUIRED)

# 'vo_installed_size()' - Installed-Size, in KiB, of the unpacked tree <root>.
function(vo_installed_size var root)
  set(total 1)  # the tree's own top directory
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  foreach(entry IN LISTS entries)
    file(RELATIVE_PATH rel "${root}" "${entry}")
    if(rel MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK "${entry}" OR IS_DIRECTORY "${entry}")
      math(EXPR total "${total} + 1")
    else()
      file(SIZE "${entry}" bytes)
      math(EXPR kib "(${bytes} + 1023) / 1024")
      if(kib EQUAL 0)
        set(kib 1)
      endif()
      math(EXPR total "${total} + ${kib}")
    endif()
  endforeach()
  set(${var} ${total} PARENT_SCOPE)
endfunction()

if(CPACK_DEBIAN_COMPRESSION_TYPE)
  set(compression "${CPACK_DEBIAN_COMPRESSION_TYPE}")
else()
  set(compression gzip)  # CPack's default
endif()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${VO_DPKG_DEB} -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  vo_installed_size(size "${tree}")
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n"
         fixed "${control}")
  if(fixed STREQUAL control AND NOT control MATCHES "\nInstalled-Size: ${size}\n")
    message(FATAL_ERROR "no Installed-Size field in the control file of ${deb}")
  endif()
  file(WRITE "${tree}/DEBIAN/control" "${fixed}")

  execute_process(COMMAND ${VO_DPKG_DEB} --root-owner-group -Z${compression} -b "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "Installed-Size of ${deb}: ${size} KiB")
endforeach()
