# What the Linux packages hold, and a run of the program a package holds: included by the
# package tests. Both packages hold the same program, manual page, README and sample; each
# has the licence and the changelog where its system keeps them, and the Debian package its
# notes for lintian.
set(linux_package_files usr/bin/relabel usr/share/doc/relabel/README.md
                        usr/share/doc/relabel/examples/sample.lst usr/share/man/man1/relabel.1.gz)
set(debian_package_files ${linux_package_files} usr/share/doc/relabel/changelog.gz
                         usr/share/doc/relabel/copyright usr/share/lintian/overrides/relabel)
set(rpm_package_files ${linux_package_files} usr/share/doc/relabel/CHANGELOG.md
                      usr/share/licenses/relabel/LICENSE)

include(${CMAKE_CURRENT_LIST_DIR}/relabelled_sample.cmake)

# Runs the command after WHAT in DIR; fails with what it printed unless it succeeds, and leaves
# that in `out` when it does.
function(run_in dir what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Fails unless the files under ROOT are EXPECTED, no more and no fewer.
function(check_package_files root expected)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
  list(SORT files)
  set(wanted ${${expected}})
  list(SORT wanted)
  if(NOT files STREQUAL wanted)
    message(FATAL_ERROR "the package holds\n  ${files}\nnot\n  ${wanted}")
  endif()
endfunction()

# Runs the relabel extracted to ROOT on the sample extracted with it, as a user tries it, and
# checks the whole relabelled listing; the shipped sample must be the project's with LF line
# ends, as Linux keeps texts.
function(check_package_runs root)
  set(sample ${root}/usr/share/doc/relabel/examples/sample.lst)
  file(READ ${sample} shipped HEX)
  file(READ ${SOURCE_DIR}/examples/sample.lst source HEX)
  string(REPLACE "0d0a" "0a" source "${source}")
  if(NOT shipped STREQUAL source)
    message(FATAL_ERROR "the shipped sample is not examples/sample.lst with LF line ends")
  endif()
  file(WRITE ${root}/enter "\n")
  execute_process(COMMAND ${root}/usr/bin/relabel ${sample} ${root}/out.lst
                  INPUT_FILE ${root}/enter RESULT_VARIABLE result OUTPUT_VARIABLE out)
  file(READ ${root}/out.lst relabelled HEX)
  if(NOT result EQUAL 0 OR NOT relabelled STREQUAL relabelled_sample)
    message(FATAL_ERROR "the packaged relabel did not relabel the sample (status ${result}):\n"
                        "${out}\n${relabelled}")
  endif()
endfunction()
