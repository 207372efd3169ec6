# 64-bit ARM Linux, tests under qemu-aarch64. See linux-cross.cmake.
set(PALLAS_CROSS_TRIPLE aarch64-linux-gnu)
set(PALLAS_CROSS_PROCESSOR aarch64)
set(PALLAS_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
