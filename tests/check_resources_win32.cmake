# Checks the resources built into relabel.exe that Windows shows of it: the version in its
# properties, the manifest, and its icon (Explorer's, the taskbar's), one group holding every
# image of packaging/windows/relabel.ico.
#   cmake -DPROGRAM=relabel.exe -DOBJDUMP=x86_64-w64-mingw32-objdump -DICON=relabel.ico
#         -P check_resources_win32.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
string(FIND "${headers}" "The .rsrc Resource Directory section:" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} holds no resources")
endif()
string(SUBSTRING "${headers}" ${at} -1 resources)
# The types, as the top of the directory lists them (3 = icon, 14 = icon group, 16 = version,
# 24 = manifest), and the size of the one icon group: a 6-byte header and 14 bytes an image.
string(REGEX MATCHALL "\n[0-9a-f]+   Entry: ID: 0x0000([0-9a-f][0-9a-f])" types "${resources}")
string(REGEX REPLACE "\n[0-9a-f]+   Entry: ID: 0x0000" "" types "${types}")
if(NOT types STREQUAL "03;0e;10;18")
  message(FATAL_ERROR "relabel.exe's resources are of the types ${types}, not an icon, its "
                      "group, a version and a manifest")
endif()
string(FIND "${resources}" "   Entry: ID: 0x00000e" at)
string(SUBSTRING "${resources}" ${at} -1 group)
string(REGEX MATCH "Leaf: Addr: 0x[0-9a-f]+, Size: 0x([0-9a-f]+)" unused "${group}")
math(EXPR group_size "0x${CMAKE_MATCH_1}")
file(READ ${ICON} count HEX OFFSET 4 LIMIT 2)  # the icon file's number of images, little-endian
string(SUBSTRING "${count}" 0 2 low)
string(SUBSTRING "${count}" 2 2 high)
math(EXPR images "0x${high}${low}")
math(EXPR expected "6 + 14 * ${images}")
if(NOT group_size EQUAL expected)
  message(FATAL_ERROR "relabel.exe's icon group is ${group_size} bytes, not the ${expected} of "
                      "the ${images} images of ${ICON}")
endif()
