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
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
      # x87 registers carry excess precision; use SSE2 doubles instead.
      target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
    if(RAWDEV_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
