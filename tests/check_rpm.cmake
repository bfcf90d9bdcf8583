# Makes the RPM package as CONTRIBUTING.md says, from the release tree build_release.cmake
# built: its file name, the files it holds (the Debian package's, each system's own apart), the
# licence marked as such, and the relabel it holds run on its sample once extracted as
# rpm2cpio and cpio extract it. rpmlint, with the settings of the distributions the package
# is for (packaging/rpmlint.toml), must report nothing but what the package's filters answer,
# each with its reason (packaging/relabel.rpmlintrc). Skipped where a tool is missing.
#   cmake -DSOURCE_DIR=... -DBUILD=... -DSCRATCH=... -DVERSION=... -P check_rpm.cmake
find_program(RPMBUILD rpmbuild)
find_program(RPMLINT rpmlint)
find_program(RPM2CPIO rpm2cpio)
find_program(CPIO cpio)
find_program(RPM rpm)
if(NOT RPMBUILD OR NOT RPMLINT OR NOT RPM2CPIO OR NOT CPIO OR NOT RPM)
  message("rpmbuild, rpmlint, rpm2cpio or cpio missing: the RPM package is not checked")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/linux_package.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/root)
run_in(${SCRATCH} "cpack" ${CMAKE_CPACK_COMMAND} -G RPM -B ${SCRATCH} --config ${BUILD}/CPackConfig.cmake)
file(GLOB package RELATIVE ${SCRATCH} ${SCRATCH}/*.rpm)
string(REPLACE "." "\\." version "${VERSION}")
if(NOT package MATCHES "^relabel-${version}-1\\.[a-z0-9_]+\\.rpm$")
  message(FATAL_ERROR "cpack made ${package}, not relabel-${VERSION}-1.ARCH.rpm:\n${out}")
endif()
set(package ${SCRATCH}/${package})

execute_process(COMMAND ${RPM2CPIO} ${package} COMMAND ${CPIO} -idm --quiet
                WORKING_DIRECTORY ${SCRATCH}/root RESULTS_VARIABLE results)
if(NOT results MATCHES "^0;0$")
  message(FATAL_ERROR "rpm2cpio | cpio did not extract the package (${results})")
endif()
check_package_files(${SCRATCH}/root rpm_package_files)
check_package_runs(${SCRATCH}/root)

# The licence is marked as one, so that a system installing without documentation keeps it.
run_in(${SCRATCH} "rpm --query --licensefiles" ${RPM} --query --package --licensefiles ${package})
if(NOT out STREQUAL "/usr/share/licenses/relabel/LICENSE\n")
  message(FATAL_ERROR "the package's licence files are not its licence:\n${out}")
endif()

# Installed where the distribution puts it (no relocation prefix), with the changelog the
# project keeps: its newest release as the header's newest entry, for this version.
run_in(${SCRATCH} "rpm --query --queryformat" ${RPM} --query --package --queryformat
    "%{PREFIXES}|%{CHANGELOGTIME:day}|%{CHANGELOGNAME}|%{CHANGELOGTEXT}" ${package})
set(header "${out}")
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md releases REGEX "^## " ENCODING UTF-8)
list(GET releases 0 newest)
string(REGEX MATCH "([0-9]+)-([0-9]+)-([0-9]+)$" date "${newest}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR month "${CMAKE_MATCH_2} - 1")
list(GET months ${month} month)
set(day "${month} ${CMAKE_MATCH_3} ${CMAKE_MATCH_1}")
file(READ ${SOURCE_DIR}/CHANGELOG.md changelog ENCODING UTF-8)
string(REGEX REPLACE "^.*\n## ${version} [^\n]*\n\n" "" text "${changelog}")
string(REGEX REPLACE "\n\n## .*" "" text "${text}")
string(REPLACE "\n\n" "\n" text "${text}")
string(STRIP "${text}" text)
string(REGEX REPLACE "\n$" "" header "${header}")
if(NOT header MATCHES "^\\(none\\)\\|[A-Z][a-z][a-z] ${day}\\|[^|]+ - ${version}-1\\|(.*)$"
   OR NOT CMAKE_MATCH_1 STREQUAL text)
  message(FATAL_ERROR "the package is relocatable or its newest changelog entry is not "
                      "${VERSION}'s of CHANGELOG.md (${day}):\n${header}")
endif()

# An error or a warning fails the check, and so does a filter that no longer silences
# anything (unused-rpmlintrc-filter, an error).
execute_process(COMMAND ${RPMLINT} --config ${SOURCE_DIR}/packaging/rpmlint.toml
                        --rpmlintrc ${SOURCE_DIR}/packaging/relabel.rpmlintrc ${package}
                WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR out MATCHES ": [EW]: " OR NOT out MATCHES " 0 errors, 0 warnings")
  message(FATAL_ERROR "rpmlint finds fault with the package:\n${out}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
