# qvrlt_add_program: every program of the project, the shipped ones and those forced to a kernel, built and
# linked the same way, so the tests run what ships. Needs qvrlt_core and qvrlt_options.
include(${CMAKE_CURRENT_LIST_DIR}/KernelChoice.cmake)

# The kernel choice for `kernel` (the fastest the processor runs when empty), compiled once for all programs.
function(qvrlt_kernel_choice_target out kernel)
  if(kernel)
    set(target qvrlt_choice_${kernel})
  else()
    set(target qvrlt_fastest_kernel)
  endif()
  if(NOT TARGET ${target})
    qvrlt_add_kernel_choice(${target} "${kernel}")
    target_link_libraries(${target} PRIVATE qvrlt_options)
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# qvrlt_add_program(NAME [SOURCES source...] [KERNEL kernel] [DIRECTORY directory])
# Builds the program NAME from its own sources and the core, choosing the fastest kernel at start-up, or,
# with KERNEL, the program NAME_kernel forced to that kernel. The sources are given once, with the first
# call for NAME, and compiled once for all its builds. The program is written to DIRECTORY, by default
# this project's build directory.
function(qvrlt_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "KERNEL;DIRECTORY" "SOURCES")
  set(objects ${name}_objects)
  if(arg_SOURCES)
    add_library(${objects} OBJECT ${arg_SOURCES})
    target_link_libraries(${objects} PRIVATE qvrlt_core qvrlt_options)
  elseif(NOT TARGET ${objects})
    message(FATAL_ERROR "qvrlt_add_program(${name}): the first call for a program names its SOURCES")
  endif()
  if(NOT arg_DIRECTORY)
    set(arg_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
  set(program ${name})
  if(arg_KERNEL)
    set(program ${name}_${arg_KERNEL})
  endif()

  qvrlt_kernel_choice_target(choice "${arg_KERNEL}")
  add_executable(${program})
  target_link_libraries(${program} PRIVATE ${objects} ${choice} qvrlt_core qvrlt_options)
  # Loading libstdc++ at run time costs more than the whole translation of a small source. The sanitizer
  # runtimes need the shared one.
  if(NOT QVRLT_SANITIZE)
    target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${arg_DIRECTORY})
endfunction()
