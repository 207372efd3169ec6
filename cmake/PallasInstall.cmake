# Installation: the library, its public headers (kept in their subsystem
# folders), a CMake package giving PallasCore::PallasCore, and a pkg-config file.
# The sprite module PallasSprites is installed beside the library: the package
# gives PallasCore::PallasSprites and PallasCore_SPRITES_MODULE (its file, for
# LoadBlitterDLL), the pkg-config file the variable `spritesmodule`, and a
# pkg-config file of its own, PallasSprites, links it.
include(CMakePackageConfigHelpers)

install(TARGETS PallasCore PallasSprites EXPORT PallasCoreTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES PallasCore.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/PallasCore)
install(FILES sprites/PLSpriteImage.h sprites/PLSpritesExport.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/PallasCore/sprites)
# Where the module lands, relative to the prefix (Windows puts DLLs in bin).
if(WIN32)
  set(PALLAS_SPRITES_MODULE_PATH "${CMAKE_INSTALL_BINDIR}/PallasSprites.dll")
else()
  set(PALLAS_SPRITES_MODULE_PATH
    "${CMAKE_INSTALL_LIBDIR}/${CMAKE_SHARED_LIBRARY_PREFIX}PallasSprites${CMAKE_SHARED_LIBRARY_SUFFIX}")
endif()
foreach(dir IN LISTS PALLAS_SUBSYSTEMS)
  file(GLOB dir_headers ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  if(dir_headers)
    install(FILES ${dir_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/PallasCore/${dir})
  endif()
endforeach()

install(EXPORT PallasCoreTargets
  NAMESPACE PallasCore::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/PallasCore)

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/PallasCoreConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/PallasCoreConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/PallasCore)
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/PallasCoreConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/PallasCoreConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/PallasCoreConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/PallasCore)

# The pkg-config file finds the prefix from its own place, so that an install
# into another prefix (cmake --install --prefix) still points at itself.
file(RELATIVE_PATH PALLAS_PC_TO_PREFIX
  "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" PALLAS_PC_TO_PREFIX "${PALLAS_PC_TO_PREFIX}")
# A game that links the sprite module (new PLSpriteImage) asks for
# PallasSprites, which brings PallasCore with it.
foreach(pc PallasCore PallasSprites)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
