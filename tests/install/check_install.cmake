# Installs the build into a scratch prefix, then builds and runs a consumer
# through find_package(rawdev), the threaded development included, and checks
# the pkg-config file.
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed:\n${out}")
  endif()
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
set(ENV{LD_LIBRARY_PATH} ${prefix}/lib:${prefix}/lib64)
run(${WORK_DIR}/consumer/consumer)
run(${WORK_DIR}/consumer/consumer_threads)
file(GLOB pc_file ${prefix}/lib*/pkgconfig/rawdev.pc)
file(READ ${pc_file} pc)
if(NOT pc MATCHES "-lrawdev")
  message(FATAL_ERROR "rawdev.pc lacks the link flag")
endif()
