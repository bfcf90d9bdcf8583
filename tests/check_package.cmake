# Builds the Debian package from the build tree and has Debian's own checker look at it: no
# error, warning or informational tag may be left. Skipped where lintian or dpkg-deb is missing.
#   cmake -DBUILD_DIR=... -DSCRATCH=... -P check_package.cmake
find_program(LINTIAN lintian)
find_program(DPKG_DEB dpkg-deb)
if(NOT LINTIAN OR NOT DPKG_DEB)
  message("lintian or dpkg-deb missing: the package is not checked")
  return()
endif()
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND cpack -G DEB -B ${SCRATCH} --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB packages ${SCRATCH}/*.deb)
if(NOT result EQUAL 0 OR NOT packages)
  message(FATAL_ERROR "cpack made no package:\n${out}")
endif()
execute_process(COMMAND ${DPKG_DEB} --contents ${packages} OUTPUT_VARIABLE contents)
foreach(wanted usr/bin/relabel usr/share/man/man1/relabel.1.gz usr/share/doc/relabel/copyright
               usr/share/doc/relabel/changelog.gz usr/share/doc/relabel/README.md
               usr/share/doc/relabel/examples/sample.lst)
  if(NOT contents MATCHES "\\./${wanted}\n")
    message(FATAL_ERROR "the package lacks ${wanted}:\n${contents}")
  endif()
endforeach()
execute_process(COMMAND ${LINTIAN} --pedantic --fail-on error,warning,info ${packages}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian finds fault with the package:\n${out}${err}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
