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
# It names the prefix installed to, not the one configured.
find_program(PKG_CONFIG pkg-config REQUIRED)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
foreach(variable includedir libdir)
  execute_process(COMMAND ${PKG_CONFIG} --variable=${variable} rawdev
                  OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REAL_PATH ${dir} dir)
  if(NOT dir MATCHES "^${prefix}/")
    message(FATAL_ERROR "rawdev.pc's ${variable} ${dir} is outside ${prefix}")
  endif()
endforeach()
