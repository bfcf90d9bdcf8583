# Signs relabel's Windows files, the program and the installer, with osslsigncode: an
# Authenticode signature by SHA-256 in the file itself, naming what the file is and the
# project's page, and an RFC 3161 timestamp where a server's address is given (a signature
# timestamped while the certificate was valid stays valid after it expires).
include_guard(GLOBAL)

# Signs FILE in place with CERT (PEM or DER) and its private KEY, described as DESCRIPTION
# (what Windows shows as the program's name when it asks the user) with the page URL; adds a
# timestamp from TIMESTAMP_URL unless it is empty. Any failure ends the script, the file left
# as it was.
function(sign_windows_file)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "FILE;CERT;KEY;TIMESTAMP_URL;DESCRIPTION;URL" "")
  find_program(OSSLSIGNCODE osslsigncode)
  if(NOT OSSLSIGNCODE)
    message(FATAL_ERROR "osslsigncode missing: install Debian's osslsigncode to sign")
  endif()
  set(options -certs ${arg_CERT} -key ${arg_KEY} -h sha256 -n ${arg_DESCRIPTION} -i ${arg_URL})
  if(NOT "${arg_TIMESTAMP_URL}" STREQUAL "")
    list(APPEND options -ts ${arg_TIMESTAMP_URL})
  endif()
  set(signed ${arg_FILE}.signed)
  file(REMOVE ${signed})
  execute_process(COMMAND ${OSSLSIGNCODE} sign ${options} -in ${arg_FILE} -out ${signed}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    file(REMOVE ${signed})
    message(FATAL_ERROR "signing ${arg_FILE} failed:\n${out}")
  endif()
  file(RENAME ${signed} ${arg_FILE})
endfunction()
