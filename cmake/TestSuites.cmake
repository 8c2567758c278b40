# One ctest entry per GoogleTest suite of a test program, so that a suite's
# fixture made once is made once, and a run starts one process a suite, not
# one a case.
#
#   vaultpack_add_test_suites(TARGET PREFIX [TIMEOUT seconds])
#
# The suites are listed when ctest starts (the program's --gtest_list_tests),
# and labelled from tests/test_needs.cmake. A suite whose cases carry
# different labels becomes one entry per set of labels, named
# PREFIX.Suite.label+label.
function(vaultpack_add_test_suites target prefix)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "TIMEOUT" "")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(VAULTPACK_SUITE_PROGRAM \"$<TARGET_FILE:${target}>\")
set(VAULTPACK_SUITE_PREFIX \"${prefix}\")
set(VAULTPACK_SUITE_TIMEOUT ${ARG_TIMEOUT})
set(VAULTPACK_SUITE_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/tests/test_needs.cmake\")
include(\"${PROJECT_SOURCE_DIR}/cmake/RegisterTestSuites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
