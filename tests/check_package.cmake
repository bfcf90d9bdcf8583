# Makes the Debian package as CONTRIBUTING.md says, from the release tree build_release.cmake
# built, extracts it and runs the relabel it holds, and has Debian's own checker look at it
# with every tag shown, the informational and pedantic ones included: nothing may be left but
# the overrides the package carries, with their reasons. Skipped where lintian or dpkg-deb is
# missing.
#   cmake -DSOURCE_DIR=... -DBUILD=... -DSCRATCH=... -P check_package.cmake
find_program(LINTIAN lintian)
find_program(DPKG_DEB dpkg-deb)
if(NOT LINTIAN OR NOT DPKG_DEB)
  message("lintian or dpkg-deb missing: the package is not checked")
  return()
endif()
find_program(READELF readelf REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/linux_package.cmake)

# Runs a command in the release tree; any failure ends the check with its output.
file(REMOVE_RECURSE ${SCRATCH})
run_in(${BUILD} "cpack" ${CMAKE_CPACK_COMMAND} -G DEB -B ${SCRATCH} --config ${BUILD}/CPackConfig.cmake)
file(GLOB package ${SCRATCH}/*.deb)
list(LENGTH package count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages, not one:\n${out}")
endif()

run_in(${BUILD} "dpkg-deb --extract" ${DPKG_DEB} --extract ${package} ${SCRATCH}/root)
check_package_files(${SCRATCH}/root debian_package_files)
check_package_runs(${SCRATCH}/root)

# The package overrides lintian's finding that the program calls no checked function: it
# must then call at least one (a __*_chk function other than the stack protector's).
run_in(${BUILD} "readelf" ${READELF} --dyn-syms --wide ${SCRATCH}/root/usr/bin/relabel)
if(NOT out MATCHES " UND __[a-z0-9_]+_chk@")
  message(FATAL_ERROR "relabel calls no checked function of the C library:\n${out}")
endif()

# Every tag shown: an override that no longer silences anything is itself a tag
# (unused-override), so each override is known to be in use.
run_in(${BUILD} "lintian" ${LINTIAN} --pedantic --display-info --show-overrides ${package})
# Left out: overrides used (O:), their reasons (N:), and the warning about running as root.
string(REGEX REPLACE "(^|\n)([NO]: |running with root privileges)[^\n]*" "" findings "${out}")
string(STRIP "${findings}" findings)
if(NOT findings STREQUAL "")
  message(FATAL_ERROR "lintian finds fault with the package:\n${out}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
