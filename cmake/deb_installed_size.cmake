# deb_installed_size.cmake - Run by CPack after it has made the Debian
# package (CPACK_POST_BUILD_SCRIPTS): sets the package's Installed-Size to
# what its files take.
#
# CPack adds up the size of every file it packs, and takes a symbolic link
# for the file it points at, so a package of per-model links to two programs
# claimed several times its true size. Here each entry of the package's file
# list counts as dpkg-gencontrol counts it: a regular file in KiB rounded up
# (at least 1), a symbolic link or a directory 1. Only the control member of
# the package is rewritten, its files in their order, owners and times;
# the files of the package stay as CPack packed them.

find_program(VO_DPKG_DEB dpkg-deb REQUIRED)
find_program(VO_AR ar REQUIRED)
find_program(VO_TAR tar REQUIRED)

# 'vo_installed_size()' - Installed-Size, in KiB, of the entries of a
# verbose tar listing (`tar -tv`, as `dpkg-deb -c` prints it).
function(vo_installed_size var listing)
  set(total 0)
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(.)[^ ]* +[^ ]+ +([0-9]+) ")
      continue()
    endif()
    set(kib 1)
    if(CMAKE_MATCH_1 STREQUAL "-")
      math(EXPR kib "(${CMAKE_MATCH_2} + 1023) / 1024")
      if(kib EQUAL 0)
        set(kib 1)
      endif()
    endif()
    math(EXPR total "${total} + ${kib}")
  endforeach()
  set(${var} ${total} PARENT_SCOPE)
endfunction()

# 'vo_run()' - Run a command in <dir>; its standard output goes to <var>.
function(vo_run var dir)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}" OUTPUT_VARIABLE out
                  COMMAND_ERROR_IS_FATAL ANY)
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${deb}.control")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}/tree")

  vo_run(listing "${work}" ${VO_DPKG_DEB} -c "${deb}")
  vo_installed_size(size "${listing}")

  # The control member (control.tar.gz, .xz or .zst), unpacked.
  vo_run(members "${work}" ${VO_AR} t "${deb}")
  if(NOT members MATCHES "(control\\.tar\\.(gz|xz|zst))")
    message(FATAL_ERROR "no control member in ${deb}: ${members}")
  endif()
  set(member "${CMAKE_MATCH_1}")
  set(compressor "${CMAKE_MATCH_2}")
  if(compressor STREQUAL "gz")
    set(compressor "gzip -9n")
  elseif(compressor STREQUAL "zst")
    set(compressor "zstd -q")
  endif()
  vo_run(ignored "${work}" ${VO_AR} x "${deb}" "${member}")
  vo_run(entries "${work}" ${VO_TAR} -tf "${member}")
  vo_run(ignored "${work}" ${VO_TAR} -xpf "${member}" -C tree)
  file(TIMESTAMP "${work}/tree/control" mtime "%s" UTC)

  file(READ "${work}/tree/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n"
         fixed "${control}")
  if(NOT fixed MATCHES "\nInstalled-Size: ${size}\n")
    message(FATAL_ERROR "no Installed-Size field in the control file of ${deb}")
  endif()
  file(WRITE "${work}/tree/control" "${fixed}")

  # The member again, its entries in their order, replaced in its place.
  string(REGEX REPLACE "\n$" "" entries "${entries}")
  string(REPLACE "\n" ";" entries "${entries}")
  file(REMOVE "${work}/${member}")
  vo_run(ignored "${work}/tree" ${VO_TAR} -cf "${work}/${member}"
         "--use-compress-program=${compressor}" --no-recursion --owner=0 --group=0
         --numeric-owner --mtime=@${mtime} ${entries})
  vo_run(ignored "${work}" ${VO_AR} r "${deb}" "${member}")
  file(REMOVE_RECURSE "${work}")
  message(STATUS "Installed-Size of ${deb}: ${size} KiB")
endforeach()
