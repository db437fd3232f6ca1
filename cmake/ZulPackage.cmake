# Debian packages from `cpack -G DEB` in the build folder: libzul-imagecodec
# (the library and the jar), libzul-imagecodec-dev (headers, CMake package,
# pkg-config file) and zulcodec-tools (the command-line tool).
set(CPACK_PACKAGE_NAME zul-imagecodec)
set(CPACK_PACKAGE_VENDOR "zul image codec developers")
set(CPACK_PACKAGE_CONTACT "zul image codec developers <zul-imagecodec@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "JPEG codec with YUV post-processing for Android and Linux")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzul-imagecodec)
# The library lands in a linker directory: let dpkg run ldconfig once.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/deb-runtime/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/deb-runtime/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "JPEG decoding into YUV buffers of an exact size, layout and rotation\n"
  "The shared library decodes JPEG files, scaled while decoding, converted,\n"
  "resized and rotated in one pass, encodes baseline JPEG and reads image\n"
  "bounds. The jar holds the Java classes its natives bind to.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzul-imagecodec-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libzul-imagecodec (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "development files of the zul image codec\n"
  "Headers, the CMake package (find_package(ZulImageCodec)) and the\n"
  "pkg-config file (zul_imagecodec).")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zulcodec-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "command-line tool of the zul image codec\n"
  "zulcodec runs the library's decode, encode, bounds and info jobs on files.")

# Each package carries the release's changelog, as Debian packages do.
set(zul_changelog ${CMAKE_CURRENT_BINARY_DIR}/deb-doc/changelog)
file(WRITE ${zul_changelog} "zul-imagecodec (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  Thu, 31 Dec 2026 00:00:00 +0000
")
execute_process(COMMAND gzip -9nkf ${zul_changelog})  # best compression, no time stamp
foreach(component runtime dev tools)
  string(TOUPPER ${component} upper)
  install(FILES ${zul_changelog}.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
