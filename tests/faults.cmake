# Faults, limits and the fuzzing inputs: the table joins the black-box cases, the rest are scripts.
target_sources(qvrlt_cases PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cases_file_names.cpp)

add_test(NAME signals COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/signals.sh $<TARGET_FILE:qvrlt>)
add_test(NAME closed_descriptors
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/closed_descriptors.sh $<TARGET_FILE:qvrlt>)
# Run directly, as the README shows, so a script that lost its executable bit fails here.
add_test(NAME fuzz_replay COMMAND ${PROJECT_SOURCE_DIR}/fuzz/replay.sh $<TARGET_FILE:qvrlt>)
add_test(NAME constant_memory COMMAND ${PROJECT_SOURCE_DIR}/fuzz/limits.sh $<TARGET_FILE:qvrlt> 64M)
add_test(NAME output_safety COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/output_safety.sh $<TARGET_FILE:qvrlt>
                                    $<$<BOOL:${QVRLT_SANITIZE}>:sanitized>)
add_test(NAME scripts_executable COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/scripts_executable.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_executable PROPERTIES SKIP_RETURN_CODE 77)
# Valgrind cannot run a program built with AddressSanitizer.
if(NOT QVRLT_SANITIZE)
  add_test(NAME valgrind COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/valgrind.sh $<TARGET_FILE:qvrlt>)
endif()
