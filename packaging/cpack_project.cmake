# cpack_project.cmake - Read by cpack before it builds each package, .deb or
# .rpm: fixes the package's time so that two builds of one source give
# byte-identical packages.
#
# SOURCE_DATE_EPOCH, when the caller has not set it, becomes the time of the
# source tree's last commit, or, outside a git checkout (a source archive),
# the time of the newest changelog entry. It is set in cpack's own
# environment, where the .deb writer takes it for every file and archive
# member, and rpmbuild, which cpack starts, inherits it; the RPM build's own
# settings (packaging/CMakeLists.txt) make rpmbuild take it as the build time
# and as the latest modification time of every file.

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(vo_epoch "${CPACK_VO_CHANGELOG_EPOCH}")
  find_program(vo_git git)
  if(vo_git)
    # Only a checkout whose top is the source tree itself speaks for it.
    execute_process(
      COMMAND ${vo_git} -C ${CPACK_VO_SOURCE_DIR} rev-parse --show-prefix
      RESULT_VARIABLE vo_result
      OUTPUT_VARIABLE vo_prefix
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    if(vo_result EQUAL 0 AND vo_prefix STREQUAL "")
      execute_process(
        COMMAND ${vo_git} -C ${CPACK_VO_SOURCE_DIR} log -1 --format=%ct
        RESULT_VARIABLE vo_result
        OUTPUT_VARIABLE vo_commit_time
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET)
      if(vo_result EQUAL 0 AND vo_commit_time MATCHES "^[0-9]+$")
        set(vo_epoch ${vo_commit_time})
      endif()
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${vo_epoch})
endif()
message(STATUS "Package time (SOURCE_DATE_EPOCH): $ENV{SOURCE_DATE_EPOCH}")
