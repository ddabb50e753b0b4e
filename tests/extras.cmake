# Tests of what ships around the program: manual page, shell completions,
# editor syntax, examples, install tree, Debian package, and the recipes for
# git and CMake.
# Included from the top-level CMakeLists.txt after enable_testing().

set(QVRLT_EXTRAS ${CMAKE_CURRENT_LIST_DIR}/extras)

add_test(NAME extras.man_lint
         COMMAND bash ${QVRLT_EXTRAS}/man_lint.sh ${PROJECT_SOURCE_DIR}/man/qvrlt.1)
add_test(NAME extras.flags_documented
         COMMAND bash ${QVRLT_EXTRAS}/flags_documented.sh $<TARGET_FILE:qvrlt>
                 ${PROJECT_SOURCE_DIR})
add_test(NAME extras.completion
         COMMAND bash ${QVRLT_EXTRAS}/completion.sh ${PROJECT_SOURCE_DIR}/completion/qvrlt)
add_test(NAME extras.zsh_completion
         COMMAND bash ${QVRLT_EXTRAS}/zsh_completion.sh ${PROJECT_SOURCE_DIR}/completion)
add_test(NAME extras.git_diff
         COMMAND bash ${QVRLT_EXTRAS}/git_diff.sh $<TARGET_FILE:qvrlt> ${PROJECT_SOURCE_DIR})
add_test(NAME extras.make_rule
         COMMAND bash ${QVRLT_EXTRAS}/make_rule.sh $<TARGET_FILE:qvrlt> ${PROJECT_SOURCE_DIR})
add_test(NAME extras.vim_syntax
         COMMAND bash ${QVRLT_EXTRAS}/vim_syntax.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:qvrlt>)
add_test(NAME extras.nano_syntax
         COMMAND bash ${QVRLT_EXTRAS}/nano_syntax.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:qvrlt>)

# What `file --mime-type` must say of each example's bytes. An example not
# listed here is still translated, compared and round-tripped.
set(QVRLT_EXAMPLE_MIME_hello text/plain)
set(QVRLT_EXAMPLE_MIME_checkerboard image/png)
set(QVRLT_EXAMPLE_MIME_stripes image/bmp)
set(QVRLT_EXAMPLE_MIME_square audio/x-wav)
set(QVRLT_EXAMPLE_MIME_udp-echo application/vnd.tcpdump.pcap)

file(GLOB qvrlt_example_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.qvrl)
foreach(source IN LISTS qvrlt_example_sources)
  get_filename_component(name ${source} NAME_WE)
  # The sources name their own file in label paths, relative to the
  # working directory, so they run from the repository root.
  add_test(NAME extras.example.${name}
           COMMAND bash ${QVRLT_EXTRAS}/example.sh $<TARGET_FILE:qvrlt> ${name}
                   "${QVRLT_EXAMPLE_MIME_${name}}"
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endforeach()

add_test(NAME extras.install
         COMMAND bash ${QVRLT_EXTRAS}/install.sh $<TARGET_FILE:qvrlt>
                 ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(extras.install PROPERTIES TIMEOUT 120)
add_test(NAME extras.cmake_package
         COMMAND bash ${QVRLT_EXTRAS}/cmake_package.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(extras.cmake_package PROPERTIES TIMEOUT 120)

if(PROJECT_IS_TOP_LEVEL)
  add_test(NAME extras.package
           COMMAND bash ${QVRLT_EXTRAS}/package.sh $<TARGET_FILE:qvrlt>
                   ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  set_tests_properties(extras.package PROPERTIES TIMEOUT 300)
endif()
