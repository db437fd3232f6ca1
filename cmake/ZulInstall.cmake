# `cmake --install` puts the shared library, the public headers and a package
# configuration in place, so another project can find_package(ZulImageCodec).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS zul_imagecodec EXPORT ZulImageCodecTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT ZulImageCodecTargets NAMESPACE Zul::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZulImageCodec)

configure_package_config_file(cmake/ZulImageCodecConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZulImageCodecConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZulImageCodec)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZulImageCodecConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/ZulImageCodecConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/ZulImageCodecConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZulImageCodec)
