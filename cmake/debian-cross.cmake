# debian-cross.cmake - What the cross toolchain files share: Debian's cross
# compilers (gcc-<triplet>, g++-<triplet>), whose C library and headers lie
# under /usr/<triplet>, and qemu-user-static to run the target's programs.
#
# The toolchain file sets VO_CROSS_TRIPLET and VO_QEMU and includes this one.
#
# Programs a test starts by exec (the tools, the stand-in outside programs)
# reach the emulator through the kernel's binfmt_misc handlers that
# qemu-user-static registers (/usr/lib/binfmt.d/qemu-*.conf), and find the
# target's dynamic loader through QEMU_LD_PREFIX=/usr/<triplet>, which the
# cross test presets set; .ci/run registers the handlers where they are
# missing.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VO_CROSS_TRIPLET}-g++)

# Libraries, headers and CMake packages come from the target's tree only
# (GoogleTest is then built from /usr/src/googletest for the target); the
# programs the build runs are the host's.
set(VO_CROSS_ROOT /usr/${VO_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${VO_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and the test discovery start the test programs through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VO_QEMU} -L ${VO_CROSS_ROOT})
