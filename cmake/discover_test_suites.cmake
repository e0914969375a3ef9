# Runs after a test program links (cmake -P): lists its tests and writes the CTest file that runs each test
# suite as one test, "<program>/<suite>", in one process. A process per test would spend most of the test
# run starting programs.
# Inputs: TEST_PROGRAM, TEST_NAME_PREFIX, CTEST_FILE, WORKING_DIR, TEST_ENVIRONMENT ("|" between variables).
string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
execute_process(COMMAND "${TEST_PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_PROGRAM} failed (${result}):\n${listing}${errors}")
endif()

# Suite lines start in the first column and end with a dot, before an optional "# TypeParam = ..." comment;
# test lines are indented.
string(REGEX MATCHALL "(^|\n)[^ \n#][^\n]*" suite_lines "${listing}")
set(content "")
set(count 0)
foreach(line IN LISTS suite_lines)
  string(REGEX REPLACE "^\n" "" line "${line}")
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(NOT line MATCHES "^([^ ]+)\\.$")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  set(name "${TEST_NAME_PREFIX}/${suite}")
  string(APPEND content
    "add_test([==[${name}]==] [==[${TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " ENVIRONMENT [==[${environment}]==])\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_PROGRAM} lists no test suite:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
