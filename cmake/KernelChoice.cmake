# The one unit compiled once per kernel: kernels/choice.cpp, which reads the name of the forced kernel.
# Included by cmake/Program.cmake and by the build that checks an unknown name fails.

set(QVRLT_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src)
set(QVRLT_KERNEL_CHOICE_SOURCE ${QVRLT_SOURCE_DIR}/kernels/choice.cpp)
# What a build forced to a kernel the processor cannot run exits with at start-up; tests report it as skipped.
set(QVRLT_UNSUPPORTED_KERNEL_STATUS 77)

# An object library choosing `kernel`, or the fastest one the processor runs when `kernel` is empty.
function(qvrlt_add_kernel_choice target kernel)
  add_library(${target} OBJECT ${QVRLT_KERNEL_CHOICE_SOURCE})
  target_include_directories(${target} PRIVATE ${QVRLT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE QVRLT_UNSUPPORTED_KERNEL_STATUS=${QVRLT_UNSUPPORTED_KERNEL_STATUS})
  if(kernel)
    target_compile_definitions(${target} PRIVATE QVRLT_KERNEL=${kernel})
  endif()
endfunction()
