# Cross-compiling for another Linux with Debian's cross compilers, the test
# programs run under qemu-user. Included by the per-target toolchain files
# (linux-i686.cmake, linux-armhf.cmake, linux-aarch64.cmake), which set
# PALLAS_CROSS_TRIPLE, PALLAS_CROSS_PROCESSOR and PALLAS_CROSS_QEMU first.
#
# The target's C library comes from Debian's cross packages in
# /usr/<triple>. qemu is told to load programs from there (-L) and, through
# LD_LIBRARY_PATH set for the emulated program (-E), to take its libraries
# from there too: on a host with its own 32-bit C library (libc6-i386) the
# loader would otherwise mix the two, and a forked child then never ends.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${PALLAS_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${PALLAS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PALLAS_CROSS_TRIPLE}-g++)

set(PALLAS_CROSS_SYSROOT /usr/${PALLAS_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${PALLAS_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR
  ${PALLAS_CROSS_QEMU} -L ${PALLAS_CROSS_SYSROOT}
  -E LD_LIBRARY_PATH=${PALLAS_CROSS_SYSROOT}/lib)
