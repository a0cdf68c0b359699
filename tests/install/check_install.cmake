# Installs the build into a scratch prefix, then builds and runs a consumer
# through find_package(rawdev), the threaded development included, and again
# with the pkg-config files' flags.
cmake_minimum_required(VERSION 3.25)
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
# A shared library that links rawdev_threads keeps the functions of the
# static library to itself: they are not exported where they could resolve
# to another copy of rawdev loaded into the same process.
find_program(NM NAMES nm llvm-nm)
if(NM AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
  function(defined_symbols file options out_var)
    execute_process(COMMAND ${NM} ${options} --defined-only --format=posix ${file}
                    OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]+" lines "${listing}")
    set(names "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^([^ ]+) T ")
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endforeach()
    set(${out_var} ${names} PARENT_SCOPE)
  endfunction()
  file(GLOB archive ${prefix}/lib*/librawdev_threads.a)
  defined_symbols(${archive} "-g" library_functions)
  defined_symbols(${WORK_DIR}/consumer/libconsumer_plugin.so "-D" exported)
  list(REMOVE_DUPLICATES library_functions)
  set(leaked "")
  foreach(name IN LISTS library_functions)
    if(name IN_LIST exported)
      list(APPEND leaked ${name})
    endif()
  endforeach()
  if(NOT exported MATCHES "consumer_plugin_develop")
    message(FATAL_ERROR "the plugin does not export its own function")
  endif()
  if(leaked)
    message(FATAL_ERROR "a plugin linking rawdev_threads exports: ${leaked}")
  endif()
endif()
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
# The same consumers built with pkg-config's flags alone: rawdev for the C
# program, rawdev_threads (which requires rawdev) for the C++ one.
function(build_with_pkg_config package compiler source program)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${package}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${compiler} ${ARGN} ${SOURCE_DIR}/${source} ${flags}
      -o ${WORK_DIR}/${program})
  run(${WORK_DIR}/${program})
endfunction()
build_with_pkg_config(rawdev ${C_COMPILER} main.c pc_consumer)
build_with_pkg_config(rawdev_threads ${CXX_COMPILER} threads.cpp
                      pc_consumer_threads -std=c++20)
