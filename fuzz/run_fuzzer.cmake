# Runs one fuzz target briefly over its seeds, as a test:
#   cmake -DFUZZER=<target> -DSEEDS=<dir> -DWORK=<dir> -DRUNS=<n> -P run_fuzzer.cmake
# New inputs go to WORK, so the seed corpus stays as generated.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(flags)
if(EXISTS ${FUZZER}.options)
  file(READ ${FUZZER}.options flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
endif()
execute_process(COMMAND ${FUZZER} ${flags} -runs=${RUNS} -seed=1 -print_final_stats=1
                        -artifact_prefix=${WORK}/ ${WORK} ${SEEDS}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${status}); the input is in ${WORK}")
endif()
