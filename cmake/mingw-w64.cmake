# Cross-compiling for Windows with Debian's mingw-w64 tools, for the library,
# its test programs and the uninstall program alike.
#
#   -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake                          64-bit
#   -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DPALLAS_MINGW_ARCH=i686  32-bit
#
# The compilers with POSIX threads are used because GoogleTest needs
# std::mutex; the C++ runtime, libgcc and winpthread are linked statically so
# that the DLL and the programs need no DLL beyond the system's.
if(NOT PALLAS_MINGW_ARCH)
  set(PALLAS_MINGW_ARCH x86_64)
endif()
if(NOT PALLAS_MINGW_ARCH MATCHES "^(x86_64|i686)$")
  message(FATAL_ERROR "PALLAS_MINGW_ARCH is x86_64 or i686, not ${PALLAS_MINGW_ARCH}")
endif()
# try_compile projects read this file again: they need the architecture too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PALLAS_MINGW_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${PALLAS_MINGW_ARCH})

set(mingw_prefix ${PALLAS_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
