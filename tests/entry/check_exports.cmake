# Lists the dynamic symbols the library defines and fails unless sig_proc_ex
# is the only one.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  string(REGEX REPLACE "@.*" "" name "${name}")
  # Version nodes that the linker adds are not functions.
  if(NOT line MATCHES " A ")
    list(APPEND exported "${name}")
  endif()
endforeach()
if(NOT exported STREQUAL "sig_proc_ex")
  message(FATAL_ERROR "exported symbols: ${exported}")
endif()
