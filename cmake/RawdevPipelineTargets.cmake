# The instruction-set targets the pipeline is compiled for, each into an
# object library of its own (rawdev_pipeline_<target>) that the shared
# library and the internal static libraries all take their pipeline from:
#   scalar    the compiler's vectorisers off: the plain loops as written
#   baseline  the architecture's default (SSE2 on x86-64)
#   avx2      x86-64-v3 (GCC and Clang targeting x86-64 only)
#   avx512    x86-64-v4 (likewise)
# A WebAssembly build holds one copy, baseline compiled for WebAssembly SIMD:
# a module that uses SIMD instructions does not load in an engine without
# them, so there is nothing to choose at run time.
# Each copy is compiled with -DRAWDEV_TARGET=<target>, which puts it in the
# namespace rawdev::<target> (common/target.hpp); entry/dispatch.cpp picks one
# per call.
include(CheckCXXSourceCompiles)

set(RAWDEV_PIPELINE_TARGETS scalar baseline)
if(EMSCRIPTEN)
  set(RAWDEV_PIPELINE_TARGETS baseline)
endif()
set(RAWDEV_X86_64_TARGETS OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$" AND NOT MSVC)
  check_cxx_source_compiles("
    #if !defined(__x86_64__)
    #error not x86-64
    #endif
    int main() { return 0; }" RAWDEV_COMPILER_TARGETS_X86_64)
  if(RAWDEV_COMPILER_TARGETS_X86_64)
    set(RAWDEV_X86_64_TARGETS ON)
    list(APPEND RAWDEV_PIPELINE_TARGETS avx2 avx512)
  endif()
endif()

set(RAWDEV_TARGET_FLAGS_scalar "")
if(NOT MSVC)
  set(RAWDEV_TARGET_FLAGS_scalar -fno-tree-vectorize -fno-tree-slp-vectorize)
endif()
set(RAWDEV_TARGET_FLAGS_baseline "")
if(EMSCRIPTEN)
  # WebAssembly SIMD with the other extensions of every engine that has it
  # (sign extension, saturating float-to-int conversion, bulk memory). The
  # vectoriser's options measured on the type-2 demo under Node: without
  # loop load PRE, which carries a neighbour's load from one iteration to
  # the next, the 3x3 and sliding-window loops vectorise (95 to 48 ms); the
  # widest vectors for the 16-bit loops that widen to 32 bits and the
  # strided loads and stores of the colour planes take it to 44 ms.
  set(RAWDEV_TARGET_FLAGS_baseline
      -msimd128 -msign-ext -mnontrapping-fptoint -mbulk-memory
      "SHELL:-mllvm -enable-load-in-loop-pre=false"
      "SHELL:-mllvm -vectorizer-maximize-bandwidth"
      "SHELL:-mllvm -enable-interleaved-mem-accesses")
endif()
set(RAWDEV_TARGET_FLAGS_avx2 -march=x86-64-v3)
set(RAWDEV_TARGET_FLAGS_avx512 -march=x86-64-v4)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC's generic tuning never vectorises table lookups into gathers; with
  # them a row of lookups runs eight or sixteen lanes at a time.
  list(APPEND RAWDEV_TARGET_FLAGS_avx2 -mtune-ctrl=use_gather)
  list(APPEND RAWDEV_TARGET_FLAGS_avx512 -mtune-ctrl=use_gather)
endif()
if(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The Windows x64 stack is only 16-byte aligned, yet GCC spills 32- and
  # 64-byte vectors there with aligned moves: the assembler makes them
  # unaligned.
  list(APPEND RAWDEV_TARGET_FLAGS_avx2 -Wa,-muse-unaligned-vector-move)
  list(APPEND RAWDEV_TARGET_FLAGS_avx512 -Wa,-muse-unaligned-vector-move)
endif()

# Compiles sources once per target into rawdev_pipeline_<target> and sets
# out_var to the object files of all of them. The objects are
# position-independent with hidden visibility, so that the shared library
# exports none of them and the static libraries can use the same objects.
function(rawdev_pipeline_objects out_var)
  set(objects "")
  foreach(target IN LISTS RAWDEV_PIPELINE_TARGETS)
    set(library rawdev_pipeline_${target})
    add_library(${library} OBJECT ${ARGN})
    target_include_directories(${library} PRIVATE
      ${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR})
    rawdev_target_options(${library})
    target_compile_definitions(${library} PRIVATE RAWDEV_TARGET=${target})
    target_compile_options(${library} PRIVATE ${RAWDEV_TARGET_FLAGS_${target}})
    set_target_properties(${library} PROPERTIES
      POSITION_INDEPENDENT_CODE ON
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
