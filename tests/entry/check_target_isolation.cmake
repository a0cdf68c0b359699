# Fails when an object of a target's copy of the pipeline defines a weak or
# unique symbol outside that target's namespace: the linker keeps one
# definition of such a symbol for the whole program, so an inline function or
# template compiled for avx512 could run where the baseline copy was meant.
# TARGETS lists the targets, OBJECTS_<target> each one's objects, all
# separated by |.
string(REPLACE "|" ";" targets "${TARGETS}")
set(strays "")
foreach(target IN LISTS targets)
  string(REPLACE "|" ";" objects "${OBJECTS_${target}}")
  foreach(object IN LISTS objects)
    execute_process(COMMAND ${NM} -C --defined-only ${object}
                    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "nm failed on ${object}")
    endif()
    string(REGEX MATCHALL "[^\n]+" lines "${listing}")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[0-9a-fA-F]* [WVu] (.*)$")
        set(name "${CMAKE_MATCH_1}")
        # DW.ref.* are pointers to the exception personality routine.
        if(NOT name MATCHES "rawdev::${target}::|^DW\\.ref\\.")
          list(APPEND strays "${target}: ${name}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(strays)
  list(JOIN strays "\n  " text)
  message(FATAL_ERROR "shared symbols in target copies:\n  ${text}")
endif()
