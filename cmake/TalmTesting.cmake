# Whether this tree builds its tests (TALM_TESTS), and talm_gtest(), which
# registers a GoogleTest program with CTest.
#
# Tests are on by default (BUILD_TESTING). When GoogleTest is missing they
# are left out, so that the programs and the demo still build with nothing
# but CMake and a C++ compiler; scripts/deps.sh installs what the tests need.

set(TALM_TESTS OFF)
# A cross build finds no GoogleTest for its target and builds it from the
# sources of Debian's googletest package instead.
set(TALM_GTEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources, built in a cross build")
if(BUILD_TESTING AND CMAKE_CROSSCOMPILING AND EXISTS ${TALM_GTEST_SOURCE}/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/cmake/googletest ${CMAKE_BINARY_DIR}/googletest)
  set(GTest_FOUND TRUE)
elseif(BUILD_TESTING)
  find_package(GTest)
endif()
if(BUILD_TESTING)
  if(GTest_FOUND)
    set(TALM_TESTS ON)
    enable_testing()
  else()
    message(STATUS "GoogleTest not found: the tests are left out of this build "
                   "(scripts/deps.sh installs it; -DBUILD_TESTING=OFF silences this)")
  endif()
endif()

# Each test runs under this limit, in seconds, so that no test can hang a run.
set(TALM_TEST_TIMEOUT 600)
# Under an emulator such as Wine every file call costs several times more.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(TALM_TEST_TIMEOUT 1800)
endif()

# talm_gtest(TARGET): after each build of TARGET, lists its test suites and
# registers one CTest test per suite, named by the suite (for example
# HandlesOpen or Handles/HandlesOpenRefused) and labelled with TARGET. The
# names stay short enough for a terminal line whatever the names of the
# single cases; a failing case is named in the test's output. A suite name
# that two programs use gives two tests of that name: both run, and their
# labels (ctest -L) tell them apart.
function(talm_gtest target)
  # A cross build without an emulator cannot ask the program for its
  # suites: the whole program is one test then.
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT ${TALM_TEST_TIMEOUT} LABELS ${target})
    return()
  endif()
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
            "-DTEST_TARGET=${target}"
            "-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            "-DTEST_EMULATOR=$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>"
            "-DTEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            "-DTEST_TIMEOUT=${TALM_TEST_TIMEOUT}"
            "-DSUITES_FILE=${suites_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/TalmListSuites.cmake"
    BYPRODUCTS "${suites_file}"
    VERBATIM)
  file(WRITE "${include_file}"
       "if(EXISTS \"${suites_file}\")\n"
       "  include(\"${suites_file}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
