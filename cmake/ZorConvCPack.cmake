# The Debian package, built by `cpack -G DEB` in a Linux build tree (scripts/package.sh): one
# package with the tool, its module, the libraries, headers and package files, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorconv)
set(CPACK_PACKAGE_VERSION ${ZORCONV_VERSION})
set(CPACK_PACKAGE_VENDOR "ZorConv")
set(CPACK_PACKAGE_CONTACT "ZorConv Developers <dev@zorconv.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bit-exact video frame converter: YUY2 and packed RGB layouts")
# The long description, one line of the control file per line here.
set(CPACK_PACKAGE_DESCRIPTION [[
zorconv converts uncompressed video (raw frames, AVI, BMP) between YUY2,
RGB24, RGB32, ARGB32, RGB555 and RGB565, bit-exactly and in either row order,
through the ZorConv conversion filter module, installed in a folder of its
own beside the libraries.
.
The package also holds libzorconv, the filter's conversion core, as a shared
and a static library with its headers, CMake package and pkg-config file, and
the GStreamer element zorconvert, which converts raw video between YUY2, UYVY,
NV12, I420, YV12 and the packed RGB layouts with the same core.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Release binaries: the debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from what the binaries link (dpkg-shlibdeps); the private runtime beside the module
# is the package's own. A shlibs entry for libzorconv.so.1, so that packages built against it
# depend on this one.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CPACK_PACKAGING_INSTALL_PREFIX}/${ZORCONV_INSTALL_MODULEDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# ldconfig runs from a dpkg trigger, as Debian's own library packages do it. The generator also
# writes postinst and postrm scripts that call it; scripts/package.sh takes them out, because a
# package with a postrm stays listed by dpkg ("rc") after apt-get remove.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The GStreamer plugin goes where the system's GStreamer looks for plugins (pkg-config's
# pluginsdir), when that lies under the package's prefix.
if(TARGET gstzorconv AND ZORCONV_GST_PLUGINSDIR MATCHES "^${CPACK_PACKAGING_INSTALL_PREFIX}/(.+)$")
  set(CPACK_ZORCONV_GST_STAGED_DIR ${ZORCONV_INSTALL_GSTDIR})
  set(CPACK_ZORCONV_GST_PACKAGE_DIR ${CMAKE_MATCH_1})
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/gst_plugin_dir.cmake)
endif()

include(CPack)
