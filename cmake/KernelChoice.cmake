# The one unit compiled once per kernel: kernel_choice.cpp, which reads the name of the forced kernel.
# Included from the top-level CMakeLists.txt.

set(QVRLT_KERNEL_CHOICE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../src/kernel_choice.cpp)

# An object library choosing `kernel`, or the fastest one the processor runs when `kernel` is empty.
function(qvrlt_add_kernel_choice target kernel)
  add_library(${target} OBJECT ${QVRLT_KERNEL_CHOICE_SOURCE})
  if(kernel)
    target_compile_definitions(${target} PRIVATE QVRLT_KERNEL=${kernel})
  endif()
endfunction()
