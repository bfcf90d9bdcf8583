# Run by cpack after it has installed the zip's files, stripped, and before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): signs relabel.exe when the build was given a code-signing
# certificate (CPACK_RELABEL_SIGNING_*, from the RELABEL_SIGNING_* cache variables).
if("${CPACK_RELABEL_SIGNING_CERT}" STREQUAL "")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/signing.cmake)
sign_windows_file(FILE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/relabel.exe
                  CERT ${CPACK_RELABEL_SIGNING_CERT} KEY ${CPACK_RELABEL_SIGNING_KEY}
                  TIMESTAMP_URL "${CPACK_RELABEL_SIGNING_TIMESTAMP_URL}" DESCRIPTION relabel
                  URL ${CPACK_PACKAGE_HOMEPAGE_URL})
