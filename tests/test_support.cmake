# The tests' support, in two libraries. relabel_test_files: scratch folders and whole files, on
# the standard library and the system's own calls alone, which the system layer's own tests
# link without anything of the project above that layer. relabel_test_support: the rest, on
# top of it: listings run in memory through byte streams of the tests' making, the built
# program started as a user starts it, and the program's console words.
# Read first by tests/CMakeLists.txt, also in the builds that make only the fuzzers or the
# benchmarks, which link the in-memory runs too. Compiled only when a target that links it is
# built.

add_library(relabel_test_files STATIC EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/scratch_files.cpp)
target_include_directories(relabel_test_files PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(relabel_test_files PRIVATE relabel_options)

add_library(relabel_test_support STATIC EXCLUDE_FROM_ALL
  ${CMAKE_CURRENT_LIST_DIR}/memory_streams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_memory_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp)
if(WIN32)
  target_sources(relabel_test_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/run_program_win32.cpp)
else()
  target_sources(relabel_test_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/run_program_posix.cpp)
endif()
target_link_libraries(relabel_test_support PUBLIC relabel_test_files relabel_labels)
# The program the tests start, and under an emulator the emulator first, its words joined by
# '|', for a program built for another machine.
target_compile_definitions(relabel_test_support PUBLIC RELABEL_PROGRAM="$<TARGET_FILE:relabel>")
if(CMAKE_CROSSCOMPILING_EMULATOR AND NOT WIN32)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" emulator)
  target_compile_definitions(relabel_test_support PUBLIC RELABEL_EMULATOR="${emulator}")
endif()
