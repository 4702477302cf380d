# Run by talm_gtest() after a test program is built: asks the program for
# its tests (--gtest_list_tests) and writes SUITES_FILE, which registers one
# CTest test per test suite. Inputs: TEST_TARGET, TEST_EXECUTABLE,
# TEST_EMULATOR (may be empty), TEST_WORKING_DIR, TEST_TIMEOUT, SUITES_FILE.

execute_process(
  COMMAND ${TEST_EMULATOR} "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  RESULT_VARIABLE result
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${SUITES_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${errors}")
endif()

# A suite line is its name and a dot, at the start of the line, perhaps
# followed by a comment on its type parameter; case lines are indented.
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    string(APPEND content
      "add_test([==[${suite}]==] ${TEST_EMULATOR} [==[${TEST_EXECUTABLE}]==] "
      "[==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES "
      "WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] "
      "TIMEOUT ${TEST_TIMEOUT} LABELS ${TEST_TARGET})\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite")
endif()
file(WRITE "${SUITES_FILE}" "${content}")
