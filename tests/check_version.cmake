# Checks that every text naming relabel's version names the project's (the VERSION of project()
# in CMakeLists.txt): the manual page's title line, the newest entry of the changelog, and the
# names of the Debian and RPM packages and of the Windows zip and installer in the README. The
# Windows version resource and manifest need no check: the build makes them from the project's
# version.
#   cmake -DVERSION=1.2.3 -DSOURCE_DIR=... -P check_version.cmake
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "no version given, or not MAJOR.MINOR.PATCH: '${VERSION}'")
endif()
string(REPLACE "." "\\." version "${VERSION}")  # as a regular expression
set(failures "")

file(STRINGS ${SOURCE_DIR}/man/relabel.1 title REGEX "^\\.TH ")
if(NOT title MATCHES "\"relabel ${version}\"")
  string(APPEND failures "man/relabel.1: the title line names another version: ${title}\n")
endif()

file(STRINGS ${SOURCE_DIR}/CHANGELOG.md releases REGEX "^## " ENCODING UTF-8)
list(GET releases 0 newest)
if(NOT newest MATCHES "^## ${version} ")
  string(APPEND failures "CHANGELOG.md: the newest entry is not ${VERSION}: ${newest}\n")
endif()

file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "relabel[-_][0-9]+\\.[0-9]+\\.[0-9]+[-_][^ `\n]*" named "${readme}")
foreach(expected "relabel_${VERSION}_" "relabel-${VERSION}-1." "relabel-${VERSION}-win64.zip"
                 "relabel-${VERSION}-x64.msi")
  string(FIND "${readme}" "${expected}" at)
  if(at EQUAL -1)
    string(APPEND failures "README.md: no file name starting ${expected}\n")
  endif()
endforeach()
foreach(name IN LISTS named)
  if(NOT name MATCHES "^relabel[-_]${version}[-_]")
    string(APPEND failures "README.md: ${name} names another version\n")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "not every text names version ${VERSION}:\n${failures}")
endif()
