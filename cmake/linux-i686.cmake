# 32-bit x86 Linux (i686), tests under qemu-i386. See linux-cross.cmake.
set(PALLAS_CROSS_TRIPLE i686-linux-gnu)
set(PALLAS_CROSS_PROCESSOR i686)
set(PALLAS_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
