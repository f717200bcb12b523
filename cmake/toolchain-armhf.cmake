# toolchain-armhf.cmake - Cross build for 32-bit ARM with hardware floating
# point (Debian armhf) with Debian's g++-arm-linux-gnueabihf; the tests run
# under qemu-arm-static.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VO_CROSS_TRIPLET arm-linux-gnueabihf)
set(VO_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
