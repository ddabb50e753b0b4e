# find_package(qvrlt): the imported executables qvrlt::qvrlt and
# qvrlt::qvrlt-check, and
#
#   qvrlt_translate(OUTPUT out.bin SOURCE in.qvrl [WORKING_DIRECTORY dir])
#
# which adds the rule that translates SOURCE into OUTPUT at build time. A
# relative SOURCE is taken from the current source directory, a relative
# OUTPUT from the current binary directory. qvrlt runs in WORKING_DIRECTORY
# (default: the current source directory), from which relative label paths
# in the source are found. OUTPUT is translated again when SOURCE, a label
# definition file it expands or qvrlt itself changes: qvrlt-check lists the
# definition files for the build tool. Add OUTPUT to a
# target, for example add_custom_target(fixtures ALL DEPENDS out.bin).

# DEPFILE with every generator, and cmake_path.
if(CMAKE_VERSION VERSION_LESS 3.20)
  set(qvrlt_FOUND FALSE)
  set(qvrlt_NOT_FOUND_MESSAGE "qvrlt_translate needs CMake 3.20 or newer")
  return()
endif()
cmake_policy(VERSION 3.20...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/qvrltTargets.cmake")

function(qvrlt_translate)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;SOURCE;WORKING_DIRECTORY" "")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_OUTPUT OR NOT arg_SOURCE)
    message(FATAL_ERROR "usage: qvrlt_translate(OUTPUT file SOURCE file [WORKING_DIRECTORY dir])")
  endif()
  cmake_path(ABSOLUTE_PATH arg_SOURCE BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  cmake_path(ABSOLUTE_PATH arg_WORKING_DIRECTORY BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)

  # One depfile per output, named after the output's path.
  file(RELATIVE_PATH depfile "${CMAKE_BINARY_DIR}" "${arg_OUTPUT}")
  string(MAKE_C_IDENTIFIER "${depfile}" depfile)
  set(depfile "${CMAKE_BINARY_DIR}/CMakeFiles/qvrlt/${depfile}.d")

  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/qvrltTranslate.cmake")
  file(RELATIVE_PATH shown "${CMAKE_BINARY_DIR}" "${arg_OUTPUT}")
  add_custom_command(
    OUTPUT "${arg_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" "-DQVRLT=$<TARGET_FILE:qvrlt::qvrlt>"
            "-DQVRLT_CHECK=$<TARGET_FILE:qvrlt::qvrlt-check>" "-DSOURCE=${arg_SOURCE}"
            "-DOUTPUT=${arg_OUTPUT}" "-DDEPFILE=${depfile}" -P "${script}"
    DEPENDS "${arg_SOURCE}" "$<TARGET_FILE:qvrlt::qvrlt>" "$<TARGET_FILE:qvrlt::qvrlt-check>" "${script}"
    DEPFILE "${depfile}"
    WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
    COMMENT "Translating ${shown}"
    VERBATIM)
endfunction()
