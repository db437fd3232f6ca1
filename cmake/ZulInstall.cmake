# `cmake --install` puts the shared library, the public headers, a package
# configuration and a pkg-config file in place, so another project can use
# find_package(ZulImageCodec) or `pkg-config zul_imagecodec`. Components:
# runtime (library, jar), dev (headers, CMake and pkg-config files), tools.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS zul_imagecodec EXPORT ZulImageCodecTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT ZulImageCodecTargets NAMESPACE Zul::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZulImageCodec COMPONENT dev)

file(RELATIVE_PATH zul_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
configure_file(cmake/zul_imagecodec.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zul_imagecodec.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zul_imagecodec.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

configure_package_config_file(cmake/ZulImageCodecConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZulImageCodecConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZulImageCodec)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZulImageCodecConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/ZulImageCodecConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/ZulImageCodecConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZulImageCodec COMPONENT dev)
