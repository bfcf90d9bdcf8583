# Makes the Windows installer from the build tree as the msi target does, signed with a
# throwaway certificate as a release is, and a second one of the next version, unsigned as a
# build without a certificate leaves it; reads their tables with msitools and their
# signatures with osslsigncode, then installs, upgrades and removes relabel under wine's
# msiexec as a Windows user would: every file in Program Files\relabel, the signed program
# running there, a new cmd.exe finding relabel through PATH, relabel's entry in Apps &
# features, one entry after the upgrade, no downgrade, and nothing left after the removal.
# Skipped where wixl, msitools, osslsigncode, openssl or wine is missing.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DSCRATCH=... -DVERSION=... -DHOMEPAGE=...
#         -DCONTACT=... -DPUBLISHER=... -P check_msi.cmake   (WINEPREFIX in the environment)
cmake_policy(VERSION 3.25)
find_program(WIXL wixl)
find_program(MSIBUILD msibuild)
find_program(MSIINFO msiinfo)
include(${CMAKE_CURRENT_LIST_DIR}/signing_checks.cmake)
if(NOT WIXL OR NOT MSIBUILD OR NOT MSIINFO OR NOT OSSLSIGNCODE OR NOT OPENSSL
   OR NOT EXISTS /usr/lib/wine/wine64)
  message("wixl, msitools, osslsigncode, openssl or wine missing: the installer is not checked")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/relabelled_sample.cmake)
set(wine ${SOURCE_DIR}/cmake/wine-run.sh)
set(folder "$ENV{WINEPREFIX}/drive_c/Program Files/relabel")
set(environment_key "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment")
set(uninstall_key "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall")
# Every version carries this upgrade code, by which a newer one finds and replaces an older.
set(upgrade_code "{494FB693-1B87-4B47-ADE6-73411AC8EECB}")

# Runs a command; any failure ends the check with its output.
# (msiinfo and wine's reg end lines in CR LF: the CR bytes are dropped.)
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}")
  endif()
  string(REPLACE "\r" "" out "${out}")
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/run)
set(certificate ${SCRATCH}/certificate)
make_signing_certificate(${certificate})
string(REGEX MATCH "^([0-9]+\\.[0-9]+)\\.([0-9]+)$" unused "${VERSION}")
math(EXPR next_patch "${CMAKE_MATCH_2} + 1")
set(next "${CMAKE_MATCH_1}.${next_patch}")
set(signing_${VERSION} -DSIGNING_CERT=${certificate}/cert.pem
                       -DSIGNING_KEY=${certificate}/key.pem)
set(signing_${next} -DSIGNING_CERT= -DSIGNING_KEY=)
foreach(version ${VERSION} ${next})
  run("making the ${version} installer" ${CMAKE_COMMAND} -DBUILD_DIR=${BUILD_DIR}
      -DSOURCE_DIR=${SOURCE_DIR} -DOUT_DIR=${SCRATCH}/${version} -DVERSION=${version}
      -DHOMEPAGE=${HOMEPAGE} -DCONTACT=${CONTACT} -DPUBLISHER=${PUBLISHER}
      ${signing_${version}} -P ${SOURCE_DIR}/packaging/make_msi.cmake)
  set(msi_${version} ${SCRATCH}/${version}/relabel-${version}-x64.msi)
  if(NOT EXISTS ${msi_${version}})
    message(FATAL_ERROR "no relabel-${version}-x64.msi was made")
  endif()
endforeach()
set(stage ${SCRATCH}/${VERSION}/msi-stage)

# Signed with the certificate given, the installer and the program it installs; without one,
# neither.
expect_signed(${msi_${VERSION}} ${certificate}/cert.pem)
expect_signed(${stage}/relabel.exe ${certificate}/cert.pem)
expect_unsigned(${msi_${next}})
expect_unsigned(${SCRATCH}/${next}/msi-stage/relabel.exe)

# The tables, as msiinfo exports them: one row a line, its columns TAB-separated.
function(table msi name)
  run("msiinfo export ${name}" ${MSIINFO} export ${msi} ${name})
  set(rows "${out}" PARENT_SCOPE)
endfunction()
function(expect_row what row)
  string(FIND "${rows}" "\n${row}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: no row '${row}' in\n${rows}")
  endif()
endfunction()

foreach(version ${VERSION} ${next})
  table(${msi_${version}} Property)
  foreach(row "ProductName\trelabel" "ProductVersion\t${version}"
              "Manufacturer\tthe relabel authors" "UpgradeCode\t${upgrade_code}"
              "ALLUSERS\t1" "REBOOT\tReallySuppress" "ARPNOMODIFY\t1"
              "ARPURLINFOABOUT\t${HOMEPAGE}" "ARPHELPLINK\t${HOMEPAGE}"
              "ARPCONTACT\t${CONTACT}" "ARPPRODUCTICON\trelabel.ico")
    expect_row("relabel-${version}-x64.msi" "${row}")
  endforeach()
  string(REGEX MATCH "\nProductCode\t({[0-9A-F-]+})\n" unused "${rows}")
  set(product_${version} ${CMAKE_MATCH_1})
endforeach()
if(NOT product_${VERSION} OR product_${VERSION} STREQUAL product_${next})
  message(FATAL_ERROR "the versions' product codes are not two: ${product_${VERSION}}")
endif()
set(msi ${msi_${VERSION}})
run("msiinfo suminfo" ${MSIINFO} suminfo ${msi})
if(NOT out MATCHES "\nTemplate: x64;1033\n")
  message(FATAL_ERROR "the installer is not for x64:\n${out}")
endif()
# The PATH entry, appended to the system variable and taken out at removal, and the actions
# that write and remove it.
table(${msi} Environment)
expect_row("Environment" "PATH\t=-*PATH\t[~];[INSTALLDIR]\tProgram")
table(${msi} InstallExecuteSequence)
foreach(row "RemoveEnvironmentStrings\t\t3300" "WriteEnvironmentStrings\t\t5200"
            "RemoveExistingProducts\t\t1401")
  expect_row("InstallExecuteSequence" "${row}")
endforeach()
# The installation folder, told to Apps & features by an action that sets it as soon as it is
# known: one that runs at once (type 51), not one deferred to the script.
table(${msi} CustomAction)
expect_row("CustomAction" "SetInstallLocation\t51\tARPINSTALLLOCATION\t[INSTALLDIR]\t")
table(${msi} InstallExecuteSequence)
expect_row("InstallExecuteSequence" "SetInstallLocation\t\t1001")
table(${msi} Directory)
expect_row("Directory" "INSTALLDIR\tProgramFiles64Folder\trelabel")
# Every component 64-bit (256), so that Windows puts nothing under Program Files (x86).
table(${msi} Component)
if(NOT rows MATCHES "\tINSTALLDIR\t256\t\trelabel\\.exe\n" OR rows MATCHES "\t(0|2)\t\t")
  message(FATAL_ERROR "a component is not 64-bit:\n${rows}")
endif()
# The files and their sizes, from which Windows counts the size Apps & features shows: those
# of the staged install, byte for byte.
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT staged)
set(expected CHANGELOG.txt LICENSE.txt README.txt examples/sample.lst relabel.exe relabel.txt)
if(NOT staged STREQUAL expected)
  message(FATAL_ERROR "the staged install holds ${staged}, not ${expected}")
endif()
table(${msi} File)
foreach(name IN LISTS staged)
  get_filename_component(leaf ${name} NAME)
  file(SIZE ${stage}/${name} size)
  if(NOT rows MATCHES "\t${leaf}\t${size}\t")
    message(FATAL_ERROR "the installer does not hold ${name} of ${size} bytes:\n${rows}")
  endif()
endforeach()

# The system PATH's elements, as a new process gets them, with / for \ (which would
# otherwise hide the separator after it); empty elements left out.
function(path_elements result)
  run("reading PATH" ${wine} reg query ${environment_key} /v PATH)
  string(REGEX MATCH "PATH +REG_[A-Z_]+ +([^\n]*)" unused "${out}")
  string(REPLACE "\\" "/" elements "${CMAKE_MATCH_1}")
  list(REMOVE_ITEM elements "")
  set(${result} "${elements}" PARENT_SCOPE)
endfunction()
# Runs relabel by its name alone from a new cmd.exe in a folder of the scratch, on the sample
# installed with it, and reports whether it ran (the relabelled sample) or was not found. The
# name goes through start, which searches PATH as CreateProcess does: wine's cmd.exe ends its
# own search at an empty PATH element, which wine's msiexec leaves where it took an element
# out (Windows' cmd.exe skips empty elements, and Windows Installer is meant to take the
# separator out with the element).
function(relabel_from_cmd result)
  file(REMOVE ${SCRATCH}/run/out.lst)
  file(WRITE ${SCRATCH}/run/run.bat "@start /wait /b relabel "
       "\"C:\\Program Files\\relabel\\examples\\sample.lst\" out.lst\r\n")
  file(WRITE ${SCRATCH}/run/enter "\n")
  execute_process(COMMAND ${wine} cmd /c run.bat WORKING_DIRECTORY ${SCRATCH}/run
                  INPUT_FILE ${SCRATCH}/run/enter OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT EXISTS ${SCRATCH}/run/out.lst)
    set(${result} "not found" PARENT_SCOPE)
    return()
  endif()
  file(READ ${SCRATCH}/run/out.lst relabelled HEX)
  if(NOT relabelled STREQUAL relabelled_sample)
    message(FATAL_ERROR "relabel started from cmd.exe wrote another listing:\n${out}")
  endif()
  set(${result} "relabelled" PARENT_SCOPE)
endfunction()
# The entries of Apps & features named relabel, as "PRODUCTCODE VERSION" each.
function(installed_products result)
  execute_process(COMMAND ${wine} reg query ${uninstall_key} OUTPUT_VARIABLE out
                  ERROR_QUIET)  # a prefix that never had a product has no such key
  string(REGEX MATCHALL "\\\\{[0-9A-F-]+}\n" codes "${out}")
  set(products "")
  foreach(code IN LISTS codes)
    string(REGEX MATCH "{[0-9A-F-]+}" code "${code}")
    run("reading ${code}" ${wine} reg query "${uninstall_key}\\${code}")
    if(out MATCHES "\n +DisplayName +REG_SZ +relabel\n"
       AND out MATCHES "\n +DisplayVersion +REG_SZ +([^\n]+)\n")
      list(APPEND products "${code} ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${result} "${products}" PARENT_SCOPE)
endfunction()

# A run cut short may have left relabel installed in this wine prefix: out with it first.
installed_products(products)
foreach(product IN LISTS products)
  string(REGEX MATCH "{[^}]+}" code "${product}")
  run("removing ${product}" ${wine} msiexec /x ${code} /qn)
endforeach()
path_elements(path_before)
relabel_from_cmd(before)
if(NOT before STREQUAL "not found")
  message(FATAL_ERROR "relabel was found through PATH before it was installed")
endif()

run("msiexec /i relabel-${VERSION}-x64.msi" ${wine} msiexec /i ${msi} /qn)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${folder} ${folder}/*)
list(SORT installed)
if(NOT installed STREQUAL staged)
  message(FATAL_ERROR "Program Files\\relabel holds ${installed}, not ${staged}")
endif()
foreach(name IN LISTS staged)
  file(SHA256 ${stage}/${name} want)
  file(SHA256 ${folder}/${name} got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "the installed ${name} is not the staged one")
  endif()
endforeach()
path_elements(path_installed)
set(path_wanted ${path_before} "C:/Program Files/relabel/")
if(NOT path_installed STREQUAL path_wanted)
  message(FATAL_ERROR "PATH is ${path_installed}, not ${path_wanted}")
endif()
relabel_from_cmd(after_install)
if(NOT after_install STREQUAL "relabelled")
  message(FATAL_ERROR "a new cmd.exe does not find relabel through PATH")
endif()
installed_products(products)
if(NOT products STREQUAL "${product_${VERSION}} ${VERSION}")
  message(FATAL_ERROR "Apps & features lists ${products}, not relabel ${VERSION}")
endif()
run("reading relabel's entry" ${wine} reg query "${uninstall_key}\\${product_${VERSION}}")
foreach(value "Publisher +REG_SZ +the relabel authors" "NoModify +REG_DWORD +0x1"
              "URLInfoAbout +REG_SZ +${HOMEPAGE}" "HelpLink +REG_SZ +${HOMEPAGE}"
              "InstallLocation +REG_SZ +C:\\\\Program Files\\\\relabel\\\\\n")
  if(NOT out MATCHES "${value}")
    message(FATAL_ERROR "relabel's entry in Apps & features lacks ${value}:\n${out}")
  endif()
endforeach()
# Its icon, kept by Windows Installer where the entry finds it: relabel's own.
set(icon "$ENV{WINEPREFIX}/drive_c/windows/Installer/${product_${VERSION}}/relabel.ico")
file(SHA256 ${SOURCE_DIR}/packaging/windows/relabel.ico want)
if(EXISTS ${icon})
  file(SHA256 ${icon} got)
endif()
if(NOT got STREQUAL want)
  message(FATAL_ERROR "Apps & features has not relabel's icon at ${icon}")
endif()
# The program installed is signed, runs, and names its manual where it is installed.
expect_signed("${folder}/relabel.exe" ${certificate}/cert.pem)
execute_process(COMMAND ${wine} "${folder}/relabel.exe" /? out.lst
                WORKING_DIRECTORY ${SCRATCH}/run INPUT_FILE ${SCRATCH}/run/enter
                OUTPUT_QUIET ERROR_VARIABLE out)
string(REPLACE "\r" "" out "${out}")
if(NOT out MATCHES "\nManual: C:\\\\Program Files\\\\relabel\\\\([^,\n]+)"
   OR NOT EXISTS "${folder}/${CMAKE_MATCH_1}")
  message(FATAL_ERROR "relabel /? names no manual installed in Program Files\\relabel:\n${out}")
endif()

# The next version over it: one product, one PATH element.
run("msiexec /i relabel-${next}-x64.msi" ${wine} msiexec /i ${msi_${next}} /qn)
installed_products(products)
if(NOT products STREQUAL "${product_${next}} ${next}")
  message(FATAL_ERROR "after the upgrade Apps & features lists ${products}, not relabel ${next}")
endif()
path_elements(path_upgraded)
if(NOT path_upgraded STREQUAL path_wanted)
  message(FATAL_ERROR "after the upgrade PATH is ${path_upgraded}, not ${path_wanted}")
endif()
relabel_from_cmd(after_upgrade)
if(NOT after_upgrade STREQUAL "relabelled")
  message(FATAL_ERROR "after the upgrade a new cmd.exe does not find relabel through PATH")
endif()

# The older version over the newer is refused, and changes nothing.
execute_process(COMMAND ${wine} msiexec /i ${msi} /qn RESULT_VARIABLE result
                OUTPUT_QUIET ERROR_QUIET)
installed_products(products)
if(result EQUAL 0 OR NOT products STREQUAL "${product_${next}} ${next}")
  message(FATAL_ERROR "installing ${VERSION} over ${next} gave status ${result} and left "
                      "${products} in Apps & features")
endif()

# Removed: no file, no folder, no PATH element, no entry; relabel is found no more.
run("msiexec /x relabel-${next}-x64.msi" ${wine} msiexec /x ${msi_${next}} /qn)
if(EXISTS ${folder})
  file(GLOB_RECURSE left RELATIVE ${folder} ${folder}/*)
  message(FATAL_ERROR "the removal left Program Files\\relabel behind, holding ${left}")
endif()
path_elements(path_removed)
if(NOT path_removed STREQUAL path_before)
  message(FATAL_ERROR "after the removal PATH is ${path_removed}, not ${path_before}")
endif()
installed_products(products)
if(NOT products STREQUAL "")
  message(FATAL_ERROR "after the removal Apps & features lists ${products}")
endif()
relabel_from_cmd(after_removal)
if(NOT after_removal STREQUAL "not found")
  message(FATAL_ERROR "relabel is still found through PATH after the removal")
endif()
file(REMOVE_RECURSE ${SCRATCH})
