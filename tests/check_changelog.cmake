# Writes a changelog of two releases in both package formats (packaging/changelog.cmake) and
# compares each with the text its tools expect: weekdays (a January date counts in the year
# before for Zeller's congruence), a one-digit day, items, indented lines, and text rpmbuild
# would take for a macro or an entry of its own.
#   cmake -DSOURCE_DIR=... -DSCRATCH=... -P check_changelog.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(WRITE ${SCRATCH}/CHANGELOG.md "# Changelog

Kept by hand.

## 1.1.0 — 2027-01-05

- Faster by 50%.
* not an item
  indented

## 1.0.0 — 2026-12-12

First release.
")
string(CONCAT expected_debian
  "relabel (1.1.0) unstable; urgency=medium\n\n"
  "  * Faster by 50%.\n  * not an item\n    indented\n\n"
  " -- Some One <one@example.org>  Tue, 5 Jan 2027 00:00:00 +0000\n\n"
  "relabel (1.0.0) unstable; urgency=medium\n\n"
  "  First release.\n\n"
  " -- Some One <one@example.org>  Sat, 12 Dec 2026 00:00:00 +0000\n")
string(CONCAT expected_rpm
  "* Tue Jan 05 2027 Some One <one@example.org> - 1.1.0-3\n"
  "- Faster by 50%%.\n * not an item\n  indented\n\n"
  "* Sat Dec 12 2026 Some One <one@example.org> - 1.0.0-3\n"
  "First release.\n")
foreach(format debian rpm)
  execute_process(COMMAND ${CMAKE_COMMAND} -DFORMAT=${format} -DIN=${SCRATCH}/CHANGELOG.md
                          -DOUT=${SCRATCH}/${format} -DPACKAGE=relabel
                          "-DMAINTAINER=Some One <one@example.org>" -DRELEASE=3
                          -P ${SOURCE_DIR}/packaging/changelog.cmake
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  file(READ ${SCRATCH}/${format} written)
  if(NOT result EQUAL 0 OR NOT written STREQUAL expected_${format})
    message(FATAL_ERROR "the ${format} changelog is\n${written}\nnot\n${expected_${format}}\n${error}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
