# Configures and builds the release tree the packages are made from, as CONTRIBUTING.md says,
# in a folder of its own whatever this build's settings: the package tests' common start.
#   cmake -DSOURCE_DIR=... -DBUILD=... -P build_release.cmake
# Only the package tools' absence makes it pointless: each package test then skips at once.
find_program(LINTIAN lintian)
find_program(DPKG_DEB dpkg-deb)
find_program(RPMBUILD rpmbuild)
if(NOT (LINTIAN AND DPKG_DEB) AND NOT RPMBUILD)
  message("no package tools: the release tree is not built")
  return()
endif()
file(REMOVE_RECURSE ${BUILD})
file(MAKE_DIRECTORY ${BUILD})
foreach(step "configure;${CMAKE_COMMAND};-S;${SOURCE_DIR};--preset;release;-B;${BUILD}"
             "build;${CMAKE_COMMAND};--build;${BUILD}")
  list(POP_FRONT step what)
  execute_process(COMMAND ${step} WORKING_DIRECTORY ${BUILD}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the release tree failed to ${what}:\n${out}")
  endif()
endforeach()
