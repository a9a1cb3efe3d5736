# Run by CPack once the package's files are staged: the system's GStreamer finds plugins only in its
# own folder (on Debian a multiarch one), which need not be the library folder of the build tree.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(from "${staged}/${CPACK_ZORCONV_GST_STAGED_DIR}")
if(EXISTS "${from}/libgstzorconv.so" AND NOT CPACK_ZORCONV_GST_PACKAGE_DIR STREQUAL CPACK_ZORCONV_GST_STAGED_DIR)
  file(MAKE_DIRECTORY "${staged}/${CPACK_ZORCONV_GST_PACKAGE_DIR}")
  file(RENAME "${from}/libgstzorconv.so" "${staged}/${CPACK_ZORCONV_GST_PACKAGE_DIR}/libgstzorconv.so")
  file(GLOB left "${from}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${from}")
  endif()
endif()
