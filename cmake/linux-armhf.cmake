# 32-bit ARM Linux with hardware floating point, tests under qemu-arm. See
# linux-cross.cmake.
set(PALLAS_CROSS_TRIPLE arm-linux-gnueabihf)
set(PALLAS_CROSS_PROCESSOR arm)
set(PALLAS_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
