# Builds the Windows zip from the build tree, unpacks it, and checks that it speaks Windows:
# the texts under .txt names with CR LF line ends, and the manual in its Windows wording with
# no word split across lines.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DSCRATCH=... -P check_zip.cmake
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${SCRATCH}
                        --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB zip ${SCRATCH}/*.zip)
list(LENGTH zip count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made no zip:\n${out}")
endif()
set(unpacked ${SCRATCH}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${unpacked}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${zip} does not unpack")
endif()

# These files and no others: nothing left under a name Windows opens with no program.
file(GLOB_RECURSE files RELATIVE ${unpacked} ${unpacked}/*)
list(SORT files)
set(expected CHANGELOG.txt LICENSE.txt README.txt examples/sample.lst relabel.exe relabel.txt)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the zip holds ${files}, not ${expected}")
endif()

# Every line of a text ends in CR LF, the last one included. (Read as hex, byte by byte: a
# text read drops CR bytes.)
function(check_line_ends name)
  file(READ ${unpacked}/${name} hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
  string(REPLACE "0d 0a " "" rest "${bytes}")
  if(NOT bytes MATCHES "0d 0a $" OR rest MATCHES "(^| )0[ad] ")
    message(FATAL_ERROR "${name} has a line end other than CR LF")
  endif()
endfunction()

set(texts README.txt README.md LICENSE.txt LICENSE CHANGELOG.txt CHANGELOG.md)  # shipped, source
while(texts)
  list(POP_FRONT texts name source_name)
  check_line_ends(${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol ${unpacked}/${name}
                          ${SOURCE_DIR}/${source_name} RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${name} is not ${source_name} with CR LF line ends")
  endif()
endwhile()
file(SHA256 ${unpacked}/examples/sample.lst shipped)
file(SHA256 ${SOURCE_DIR}/examples/sample.lst source)
if(NOT shipped STREQUAL source)
  message(FATAL_ERROR "examples/sample.lst is not the sample byte for byte")
endif()

# The manual: plain text in the Windows wording.
check_line_ends(relabel.txt)
file(READ ${unpacked}/relabel.txt manual)
string(ASCII 8 27 backspace_escape)
if(manual MATCHES "[${backspace_escape}]")
  message(FATAL_ERROR "relabel.txt holds overstrikes or colour codes")
endif()
foreach(wanted "Ctrl-C" "Ctrl-Break" "console window" "< NUL" "LICENSE.txt" "README.txt")
  string(FIND "${manual}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "relabel.txt does not say \"${wanted}\":\n${manual}")
  endif()
endforeach()
foreach(unwanted "SIG[A-Z]" "/dev/null" "/usr/share" "ulimit")
  if(manual MATCHES "${unwanted}")
    message(FATAL_ERROR "relabel.txt says ${CMAKE_MATCH_0}, which Windows does not have")
  endif()
endforeach()

# A line that ends in a hyphen ends a word the page itself spells with one ("TAB-separated"),
# never a word that hyphenation split ("list-" and "ing").
file(READ ${SOURCE_DIR}/man/relabel.1 page)
string(REPLACE "\\" "" page "${page}")  # escapes such as \- and \&
string(REGEX MATCHALL "[A-Za-z0-9]+-\r?\n *[A-Za-z0-9]+" splits "${manual}")
foreach(split IN LISTS splits)
  string(REGEX REPLACE "\r?\n *" "" word "${split}")
  string(FIND "${page}" "${word}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "relabel.txt splits a word across lines: ${split}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
