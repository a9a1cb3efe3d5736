# What `cmake --install` adds to the targets' own install rules: the CMake package, the pkg-config
# file and the documentation; then the package settings for CPack.
include(CMakePackageConfigHelpers)

set(ZORCONV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZorConv)
install(EXPORT ZorConvTargets NAMESPACE ZorConv:: DESTINATION ${ZORCONV_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZorConvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZorConvConfig.cmake INSTALL_DESTINATION ${ZORCONV_INSTALL_CMAKEDIR})
# A program built against 1.x runs with any later 1.x: the soname carries the major version only.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZorConvConfigVersion.cmake
  VERSION ${ZORCONV_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZorConvConfig.cmake ${PROJECT_BINARY_DIR}/ZorConvConfigVersion.cmake
  DESTINATION ${ZORCONV_INSTALL_CMAKEDIR})

# zorconv.pc names the prefix it is installed into, the real one (pkg-config leaves the system
# folders out of its flags only then), so it is written at install time: CPack installs under /usr
# whatever prefix this tree was configured with. A moved tree: pkg-config --define-prefix.
set(ZORCONV_PC_PREFIX "@ZORCONV_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zorconv.pc.in ${PROJECT_BINARY_DIR}/zorconv.pc.in @ONLY)
install(CODE "
  set(ZORCONV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/zorconv.pc\")
  message(STATUS \"Installing: \${pc}\")
  configure_file(\"${PROJECT_BINARY_DIR}/zorconv.pc.in\" \"\${pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")
")

# Debian keeps a package's documents in a folder named after the package.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zorconv)

include(${CMAKE_CURRENT_LIST_DIR}/ZorConvCPack.cmake)
