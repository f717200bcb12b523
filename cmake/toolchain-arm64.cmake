# toolchain-arm64.cmake - Cross build for 64-bit ARM (Debian arm64) with
# Debian's g++-aarch64-linux-gnu; the tests run under qemu-aarch64-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VO_CROSS_TRIPLET aarch64-linux-gnu)
set(VO_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
