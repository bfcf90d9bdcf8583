# Makes the Windows installer, relabel-VERSION-x64.msi, from the Windows build tree with
# msitools: a stripped install of the tree is staged, wixl builds the package from
# packaging/relabel.wxs, and msibuild adds what wixl cannot write: the Environment table row
# that appends the installation folder to the system PATH and takes it out again on removal,
# and the two standard actions that carry it out; and the action that tells Apps & features
# the folder relabel is installed in. Given a code-signing certificate and its key, the staged
# relabel.exe is signed before it is packed, and the installer last of all
# (packaging/signing.cmake); without, both stay unsigned.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DOUT_DIR=... -DVERSION=1.2.3 -DHOMEPAGE=...
#         -DCONTACT=... -DPUBLISHER=... [-DSIGNING_CERT=... -DSIGNING_KEY=...
#         [-DSIGNING_TIMESTAMP_URL=...]] -P make_msi.cmake
find_program(WIXL wixl)
find_program(MSIBUILD msibuild)
if(NOT WIXL OR NOT MSIBUILD)
  message(FATAL_ERROR "wixl or msibuild missing: install Debian's wixl and msitools")
endif()

# Runs a command in OUT_DIR; any failure ends the script with its output.
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${OUT_DIR} RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
endfunction()

set(stage ${OUT_DIR}/msi-stage)  # wixl takes the files' names relative to its folder
file(RELATIVE_PATH icon ${OUT_DIR} ${SOURCE_DIR}/packaging/windows/relabel.ico)
set(msi ${OUT_DIR}/relabel-${VERSION}-x64.msi)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${OUT_DIR})
file(REMOVE ${msi})
run("staging the install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} --strip)
if(NOT "${SIGNING_CERT}" STREQUAL "")
  include(${CMAKE_CURRENT_LIST_DIR}/signing.cmake)
  set(signing CERT ${SIGNING_CERT} KEY ${SIGNING_KEY} TIMESTAMP_URL "${SIGNING_TIMESTAMP_URL}"
              URL ${HOMEPAGE})
  sign_windows_file(FILE ${stage}/relabel.exe DESCRIPTION relabel ${signing})
endif()

# The product code is new for each version, as a major upgrade needs, and the same for every
# build of one version, so that it can be named to remove that version.
# The upgrade code never changes: every version of relabel carries it.
set(upgrade_code 494FB693-1B87-4B47-ADE6-73411AC8EECB)
string(UUID product_code NAMESPACE ${upgrade_code} NAME "relabel ${VERSION} x64" TYPE SHA1
       UPPER)
run("wixl" ${WIXL} --arch x64 --output ${msi} -D Version=${VERSION}
    -D ProductCode=${product_code} -D UpgradeCode=${upgrade_code} -D Stage=msi-stage
    -D Homepage=${HOMEPAGE} -D Contact=${CONTACT} -D Publisher=${PUBLISHER} -D Icon=${icon}
    ${SOURCE_DIR}/packaging/relabel.wxs)

# PATH, a system variable (*), set at install (=) and taken out at removal (-), with the
# folder appended to what it holds ([~];). Windows Installer tells running programs of the
# change, so a new cmd.exe finds relabel without a restart. The actions stand where Windows
# Installer's own sequence puts them.
string(JOIN "\t" header Environment Name Value Component_)
string(JOIN "\t" types s72 l255 L255 s72)
string(JOIN "\t" row PATH "=-*PATH" "[~];[INSTALLDIR]" Program)
file(WRITE ${OUT_DIR}/Environment.idt "${header}\n${types}\nEnvironment\tEnvironment\n${row}\n")
# The folder chosen, as Apps & features shows it (ARPINSTALLLOCATION): set by an action that
# sets a property (type 51) as soon as the folders are resolved, after CostFinalize, as
# Windows Installer's documentation asks. (wixl would make it deferred, and run it last.)
string(JOIN "\t" header Action Type Source Target)
string(JOIN "\t" types s72 i2 S72 S255)
string(JOIN "\t" row SetInstallLocation 51 ARPINSTALLLOCATION [INSTALLDIR])
file(WRITE ${OUT_DIR}/CustomAction.idt "${header}\n${types}\nCustomAction\tAction\n${row}\n")
run("msibuild" ${MSIBUILD} ${msi} -i ${OUT_DIR}/Environment.idt -i ${OUT_DIR}/CustomAction.idt
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('SetInstallLocation', 1001)")
file(REMOVE ${OUT_DIR}/Environment.idt ${OUT_DIR}/CustomAction.idt)
if(NOT "${SIGNING_CERT}" STREQUAL "")
  sign_windows_file(FILE ${msi} DESCRIPTION "relabel ${VERSION}" ${signing})
endif()
message(STATUS "made ${msi}")
