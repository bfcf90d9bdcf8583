# The signing checks' common parts: a throwaway code-signing certificate, and what
# osslsigncode finds in a signed or unsigned Windows file. Included by the zip and installer
# checks.
find_program(OPENSSL openssl)
find_program(OSSLSIGNCODE osslsigncode)

# Makes DIR/cert.pem and DIR/key.pem: a code-signing certificate in the publisher's name,
# self-signed so that it is the authority it is verified against, valid for two days.
function(make_signing_certificate dir)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -days 2
                          -subj "/CN=the relabel authors"
                          -addext "keyUsage=critical,digitalSignature"
                          -addext "extendedKeyUsage=codeSigning"
                          -keyout ${dir}/key.pem -out ${dir}/cert.pem
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "openssl made no certificate:\n${out}")
  endif()
endfunction()

# Fails unless FILE carries a signature that verifies against the certificate CERT, names the
# publisher, and is made with SHA-256 (Windows no longer trusts SHA-1 signatures).
function(expect_signed file cert)
  execute_process(COMMAND ${OSSLSIGNCODE} verify -CAfile ${cert} -in ${file}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR NOT out MATCHES "Subject: /CN=the relabel authors\n"
     OR NOT out MATCHES "\nMessage digest algorithm *: SHA256\n")
    message(FATAL_ERROR "${file} is not signed as it should be:\n${out}")
  endif()
endfunction()

# Fails unless FILE carries no signature at all.
function(expect_unsigned file)
  execute_process(COMMAND ${OSSLSIGNCODE} verify -in ${file}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0 OR NOT out MATCHES "[Nn]o signature")
    message(FATAL_ERROR "${file} should be unsigned:\n${out}")
  endif()
endfunction()
