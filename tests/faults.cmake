# Faults, limits and the fuzzing inputs: the table joins the black-box cases, the rest are scripts.
target_sources(qvrlt_cases PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cases_faults.cpp)

add_test(NAME signals COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/signals.sh $<TARGET_FILE:qvrlt>)
add_test(NAME closed_descriptors
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/closed_descriptors.sh $<TARGET_FILE:qvrlt>)
add_test(NAME fuzz_replay COMMAND bash ${PROJECT_SOURCE_DIR}/fuzz/replay.sh $<TARGET_FILE:qvrlt>)
add_test(NAME constant_memory COMMAND bash ${PROJECT_SOURCE_DIR}/fuzz/limits.sh $<TARGET_FILE:qvrlt> 64M)
# Valgrind cannot run a program built with AddressSanitizer.
if(NOT QVRLT_SANITIZE)
  add_test(NAME valgrind COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/valgrind.sh $<TARGET_FILE:qvrlt>)
endif()
