# Warnings and the floating-point rules every target of the project is built
# with: each double operation is rounded as written (no fused multiply-add,
# no fast-math), so results are the same on every platform.
function(rawdev_target_options target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /fp:precise /fp:contract-)
    if(RAWDEV_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off
                                             -fno-fast-math)
    # x87 registers carry excess precision; use SSE2 doubles instead.
    # Emscripten reports its processor as x86, but WebAssembly has no x87.
    if(NOT EMSCRIPTEN AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
      target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
    if(RAWDEV_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
