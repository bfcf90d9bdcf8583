# Builds the Windows zip from the build tree, unpacks it, and checks that it speaks Windows:
# the texts under .txt names in plain ASCII with CR LF line ends, and the manual in its Windows
# wording, without the manual page's frame and with no word split across lines. The installer
# holds the same files, from the same install of the build tree (check_msi.cmake compares
# them), so these checks hold for its texts too. Then the zip of a release given a
# certificate, made with a throwaway one: its relabel.exe signed, and timestamped where a
# server is named (where osslsigncode and openssl are missing, this part is left out, and said
# so).
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DSCRATCH=... -P check_zip.cmake
include(${CMAKE_CURRENT_LIST_DIR}/signing_checks.cmake)
file(REMOVE_RECURSE ${SCRATCH})

# Makes the zip in DIR, with cpack's further arguments; `result`, `out` and `zip` (its path)
# in the caller.
function(make_zip dir)
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${dir} ${ARGN}
                          --config ${BUILD_DIR}/CPackConfig.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(GLOB zip ${dir}/*.zip)
  set(result "${result}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(zip "${zip}" PARENT_SCOPE)
endfunction()
# Unpacks the zip made in DIR into DIR/unpacked.
function(unpack_zip dir)
  file(GLOB zip ${dir}/*.zip)
  list(LENGTH zip count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made no zip in ${dir}")
  endif()
  file(MAKE_DIRECTORY ${dir}/unpacked)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${dir}/unpacked
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${zip} does not unpack")
  endif()
endfunction()

make_zip(${SCRATCH})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack made no zip:\n${out}")
endif()
unpack_zip(${SCRATCH})
set(unpacked ${SCRATCH}/unpacked)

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

set(texts README.txt packaging/windows/README.txt LICENSE.txt LICENSE CHANGELOG.txt CHANGELOG.md)
while(texts)
  list(POP_FRONT texts name source_name)
  check_line_ends(${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol ${unpacked}/${name}
                          ${SOURCE_DIR}/${source_name} RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${name} is not ${source_name} with CR LF line ends")
  endif()
endwhile()
# Plain text that every code page shows alike: `type` in cmd.exe shows each of them as written,
# whatever the console's code page, with no mark to honour. Printable ASCII, CR and LF only.
string(ASCII 13 cr)
foreach(name README.txt LICENSE.txt CHANGELOG.txt relabel.txt)
  file(READ ${unpacked}/${name} text)
  string(REGEX MATCH "[^\n${cr} -~]" outside "${text}")
  if(NOT outside STREQUAL "")
    message(FATAL_ERROR "${name} holds a byte beyond printable ASCII")
  endif()
endforeach()

file(SHA256 ${unpacked}/examples/sample.lst shipped)
file(SHA256 ${SOURCE_DIR}/examples/sample.lst source)
if(NOT shipped STREQUAL source)
  message(FATAL_ERROR "examples/sample.lst is not the sample byte for byte")
endif()

# The guide speaks to Windows users: lines that fit a console of 80 columns, Windows'
# commands, and nothing that only Linux has.
file(READ ${unpacked}/README.txt guide)
string(REPLACE "${cr}" "" guide "${guide}")
string(REPLACE ";" "," guide_lines "${guide}")
string(REPLACE "\n" ";" guide_lines "${guide_lines}")
foreach(line IN LISTS guide_lines)
  string(LENGTH "${line}" length)
  if(length GREATER 80)
    message(FATAL_ERROR "README.txt has a line of ${length} characters: ${line}")
  endif()
endforeach()
foreach(wanted "relabel.txt" "PATH" "< NUL" "%ERRORLEVEL%" "$LASTEXITCODE" "chcp"
               "examples\\sample.lst" "LICENSE.txt" "CHANGELOG.txt")
  string(FIND "${guide}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt does not say ${wanted}")
  endif()
endforeach()
foreach(unwanted "```" "sudo" "apt-get" "/dev/" "SIG[A-Z]" "ulimit" "man relabel" "\\.md"
                 "No such file or directory" "cmake")
  if(guide MATCHES "${unwanted}")
    message(FATAL_ERROR "README.txt says ${CMAKE_MATCH_0}, which is not for Windows users")
  endif()
endforeach()

# The guide and the developers' README agree on every message of the dialogue and every exit
# status: each message in README.md's table, and each status with the start of its meaning.
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "\n[|] `[^`]+` [|]" messages "${readme}")
list(LENGTH messages message_count)
if(message_count LESS 10)
  message(FATAL_ERROR "found ${message_count} messages in README.md's table, not 10")
endif()
foreach(message IN LISTS messages)
  string(REGEX REPLACE "^\n[|] `([^`]+)` [|]$" "\\1" message "${message}")
  string(STRIP "${message}" message)
  string(FIND "${guide}" "${message}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt does not show the message \"${message}\"")
  endif()
endforeach()
string(FIND "${readme}" "\n## Exit statuses\n" at)
string(SUBSTRING "${readme}" ${at} 1500 status_table)
string(REGEX MATCHALL "\n[|] [0-9] [|] [a-z][a-z ,]*[a-z]" statuses "${status_table}")
list(LENGTH statuses status_count)
if(NOT status_count EQUAL 5)
  message(FATAL_ERROR "found ${status_count} exit statuses in README.md, not 5")
endif()
foreach(status IN LISTS statuses)
  string(REGEX REPLACE "^\n[|] ([0-9]) [|] (.*)$" "    \\1  \\2" status "${status}")
  string(FIND "${guide}" "${status}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt does not give the exit status as \"${status}\"")
  endif()
endforeach()

# The manual: plain text in the Windows wording.
check_line_ends(relabel.txt)
file(READ ${unpacked}/relabel.txt manual)
string(ASCII 8 27 backspace_escape)
if(manual MATCHES "[${backspace_escape}]")
  message(FATAL_ERROR "relabel.txt holds overstrikes or colour codes")
endif()
foreach(wanted "Ctrl-C" "Ctrl-Break" "console window" "< NUL" "LICENSE.txt" "README.txt"
               "cmd.exe" "$LASTEXITCODE" "folder" "https://")
  string(FIND "${manual}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "relabel.txt does not say \"${wanted}\":\n${manual}")
  endif()
endforeach()
foreach(unwanted "SIG[A-Z]" "/dev/null" "/usr/share" "ulimit" "director(y|ies)" "terminal"
                 "regular file" "block device")
  if(manual MATCHES "${unwanted}")
    message(FATAL_ERROR "relabel.txt says ${CMAKE_MATCH_0}, which Windows does not have")
  endif()
endforeach()
# A text file, not a manual page: no running head or foot, no headings in capitals.
foreach(frame "RELABEL\\(1\\)" "\n(NAME|SYNOPSIS|DESCRIPTION|SEE ALSO)\r")
  if(manual MATCHES "${frame}")
    message(FATAL_ERROR "relabel.txt keeps the manual page's frame: ${CMAKE_MATCH_0}")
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

# A release's zip: given a certificate, relabel.exe is signed (after cpack has stripped it,
# which would break a signature made before); a build without one signs nothing.
if(NOT OSSLSIGNCODE OR NOT OPENSSL)
  message("osslsigncode or openssl missing: the signed zip is not checked")
  file(REMOVE_RECURSE ${SCRATCH})
  return()
endif()
expect_unsigned(${unpacked}/relabel.exe)
set(certificate ${SCRATCH}/certificate)
make_signing_certificate(${certificate})
set(signing -D CPACK_RELABEL_SIGNING_CERT=${certificate}/cert.pem
            -D CPACK_RELABEL_SIGNING_KEY=${certificate}/key.pem)
make_zip(${SCRATCH}/signed ${signing})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack made no signed zip:\n${out}")
endif()
unpack_zip(${SCRATCH}/signed)
expect_signed(${SCRATCH}/signed/unpacked/relabel.exe ${certificate}/cert.pem)
# A timestamp server named is asked: one that cannot be reached leaves no zip at all.
set(server http://127.0.0.1:9)  # the discard port, where nothing answers
make_zip(${SCRATCH}/timestamped ${signing} -D CPACK_RELABEL_SIGNING_TIMESTAMP_URL=${server})
if(result EQUAL 0 OR zip OR NOT out MATCHES "${server}")
  message(FATAL_ERROR "signing with the timestamp server ${server} did not fail there:\n${out}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
