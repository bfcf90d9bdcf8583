# relabel.exe started by a Linux shell under wine, with standard output or standard input
# redirected to a file that is then named as the output. Wine's standard handles made of Linux
# files tell no volume serial and no final path, so whether the output is that file cannot be
# shown: it must be taken for it, and asked for again, while another file is still taken.
# Run with -DPROGRAM=relabel.exe -DRUN=cmake/wine-run.sh -DSCRATCH=a folder of its own.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(listing "0100 JMP 0104\n0102 NOP\n0104 RET\n")
set(relabelled "\tJMP\tL00000\r\n\tNOP\r\nL00000\tRET\r\n")
set(names "other.lst\n\n")

# Runs relabel with the arguments after OUTPUT, standard input from the file IN and standard
# output to the file OUT, in SCRATCH, and checks its status and the files it leaves.
function(run_relabel in out)
  file(WRITE ${SCRATCH}/in.lst "${listing}")
  file(REMOVE ${SCRATCH}/other.lst ${SCRATCH}/out.lst)
  execute_process(COMMAND ${RUN} ${PROGRAM} ${ARGN} WORKING_DIRECTORY ${SCRATCH}
                  INPUT_FILE ${SCRATCH}/${in} OUTPUT_FILE ${SCRATCH}/${out}
                  ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "relabel ${ARGN} <${in} >${out} ended with ${status}: ${errors}")
  endif()
endfunction()

# Compared as hex: file(READ) as text would drop the CRs.
function(expect_file name wanted why)
  file(READ ${SCRATCH}/${name} got HEX)
  string(HEX "${wanted}" wanted_hex)
  if(NOT got STREQUAL wanted_hex)
    message(FATAL_ERROR "${why}: ${name} holds\n${got}\nnot\n${wanted_hex}")
  endif()
endfunction()

set(asked_again "Input file: in.lst\r\nOutput file: console.txt\r\nGive output name: ")
set(done "Succes. Please press enter: ")

# The file standard output goes to: the console's words alone land there.
file(WRITE ${SCRATCH}/names.txt "${names}")
run_relabel(names.txt console.txt in.lst console.txt)
expect_file(console.txt "${asked_again}${done}" "standard output's file named as the output")
expect_file(other.lst "${relabelled}" "the name given next")

# The file standard input reads the names from stays as it was.
file(WRITE ${SCRATCH}/console.txt "${names}")
run_relabel(console.txt log.txt in.lst console.txt)
expect_file(console.txt "${names}" "standard input's file named as the output")
expect_file(log.txt "${asked_again}${done}" "standard input's file named as the output")
expect_file(other.lst "${relabelled}" "the name given next")

# Another file than the console's is the output, as always.
file(WRITE ${SCRATCH}/names.txt "\n")
run_relabel(names.txt log.txt in.lst out.lst)
expect_file(out.lst "${relabelled}" "an output of its own")
expect_file(log.txt "Input file: in.lst\r\nOutput file: out.lst\r\n${done}" "an output of its own")
# Names from a Linux pipe, which wine reads as successes with nothing at its end: the end of
# the names all the same, where the closing prompt ends at once.
execute_process(COMMAND ${CMAKE_COMMAND} -E echo out.lst
                COMMAND ${RUN} ${PROGRAM} in.lst WORKING_DIRECTORY ${SCRATCH}
                OUTPUT_VARIABLE said ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "relabel in.lst with names from a pipe ended with ${status}: ${errors}")
endif()
expect_file(out.lst "${relabelled}" "a name from a pipe")
file(REMOVE_RECURSE ${SCRATCH})
