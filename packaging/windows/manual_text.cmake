# Renders the manual page as relabel.txt, the full manual in the Windows zip and installer: in
# its Windows wording (register WIN) and without hyphenation (HY=0), so that every word can be
# searched for whole, as plain ASCII text without the page's frame (running head and foot),
# its name line as the title, its headings in ordinary words, and CR LF line ends.
#   cmake -DGROFF=groff -DMANUAL=man/relabel.1 -DOUT=relabel.txt -P manual_text.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-bcou -rHY=0 -rWIN=1 ${MANUAL}
                RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR NOT error STREQUAL "")
  message(FATAL_ERROR "groff could not render ${MANUAL}:\n${error}")
endif()
string(REGEX REPLACE "^[^\n]*RELABEL\\(1\\)[^\n]*\n+NAME\n" "" text "${text}")
string(REGEX REPLACE "\n+relabel [0-9.]+ [^\n]*RELABEL\\(1\\)[^\n]*\n*$" "\n" text "${text}")
string(FIND "${text}" "\n\n" title_end)
string(SUBSTRING "${text}" 0 ${title_end} title)
string(SUBSTRING "${text}" ${title_end} -1 text)
string(REGEX REPLACE "[\n ]+" " " title "${title}")
string(STRIP "${title}" title)
foreach(heading "SYNOPSIS|Usage" "DESCRIPTION|Description" "EXIT STATUS|Exit status"
                "FILES|Files" "EXAMPLES|Examples" "LIMITS|Limits" "AUTHORS|Authors"
                "REPORTING BUGS|Reporting bugs" "COPYRIGHT|Copyright" "SEE ALSO|See also")
  string(REPLACE "|" ";" heading "${heading}")
  list(GET heading 0 page_heading)
  list(GET heading 1 words)
  string(REPLACE "\n${page_heading}\n" "\n${words}\n" text "${text}")
endforeach()
string(REPLACE "\n" "\r\n" text "${title}${text}")
file(WRITE ${OUT} "${text}")
