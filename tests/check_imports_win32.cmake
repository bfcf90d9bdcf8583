# Checks the libraries relabel.exe loads at its start: kernel32, bcrypt, the C runtime and
# the API set of WaitOnAddress (which kernelbase, loaded with kernel32, keeps), nothing more. A console program that loads user32 or gdi32 (shell32 loads both) is never
# told of logoff or shutdown, and would lose its completed lines there.
#   cmake -DPROGRAM=relabel.exe -DOBJDUMP=x86_64-w64-mingw32-objdump -P check_imports_win32.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
set(allowed "kernel32.dll;bcrypt.dll;msvcrt.dll;api-ms-win-core-synch-l1-2-0.dll")
set(seen "")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" library "${import}")
  string(TOLOWER "${library}" library)
  list(APPEND seen ${library})
  if(NOT library IN_LIST allowed)
    message(SEND_ERROR "relabel.exe imports ${library}; only ${allowed} may be loaded")
  endif()
endforeach()
if(NOT "kernel32.dll" IN_LIST seen)
  message(FATAL_ERROR "no imports found in ${PROGRAM}: ${headers}")
endif()
message(STATUS "relabel.exe imports ${seen}")
