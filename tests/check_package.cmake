# Builds the Debian package as the README says, from a release configuration of its own in
# the scratch folder, and has Debian's own checker look at it with every tag shown, the
# informational and pedantic ones included: nothing may be left but the overrides the package
# carries, with their reasons. Skipped where lintian or dpkg-deb is missing.
#   cmake -DSOURCE_DIR=... -DSCRATCH=... -P check_package.cmake
find_program(LINTIAN lintian)
find_program(DPKG_DEB dpkg-deb)
if(NOT LINTIAN OR NOT DPKG_DEB)
  message("lintian or dpkg-deb missing: the package is not checked")
  return()
endif()
find_program(READELF readelf REQUIRED)

# Runs a command in the scratch build folder; any failure ends the check with its output.
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${SCRATCH}/build
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/build)
run("configuring" ${CMAKE_COMMAND} -S ${SOURCE_DIR} --preset release -B ${SCRATCH}/build)
run("building" ${CMAKE_COMMAND} --build ${SCRATCH}/build)
run("cpack" ${CMAKE_CPACK_COMMAND} -G DEB)
file(GLOB package ${SCRATCH}/build/*.deb)
list(LENGTH package count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages, not one:\n${out}")
endif()

run("dpkg-deb --contents" ${DPKG_DEB} --contents ${package})
foreach(wanted usr/bin/relabel usr/share/man/man1/relabel.1.gz usr/share/doc/relabel/copyright
               usr/share/doc/relabel/changelog.gz usr/share/doc/relabel/README.md
               usr/share/doc/relabel/examples/sample.lst usr/share/lintian/overrides/relabel)
  if(NOT out MATCHES "\\./${wanted}\n")
    message(FATAL_ERROR "the package lacks ${wanted}:\n${out}")
  endif()
endforeach()

# The package overrides lintian's finding that the program calls no checked function: it
# must then call at least one (a __*_chk function other than the stack protector's).
run("dpkg-deb --extract" ${DPKG_DEB} --extract ${package} ${SCRATCH}/root)
run("readelf" ${READELF} --dyn-syms --wide ${SCRATCH}/root/usr/bin/relabel)
if(NOT out MATCHES " UND __[a-z0-9_]+_chk@")
  message(FATAL_ERROR "relabel calls no checked function of the C library:\n${out}")
endif()

# Every tag shown: an override that no longer silences anything is itself a tag
# (unused-override), so each override is known to be in use.
run("lintian" ${LINTIAN} --pedantic --display-info --show-overrides ${package})
# Left out: overrides used (O:), their reasons (N:), and the warning about running as root.
string(REGEX REPLACE "(^|\n)([NO]: |running with root privileges)[^\n]*" "" findings "${out}")
string(STRIP "${findings}" findings)
if(NOT findings STREQUAL "")
  message(FATAL_ERROR "lintian finds fault with the package:\n${out}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
