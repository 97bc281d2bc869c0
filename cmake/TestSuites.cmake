# One CTest test per GoogleTest test suite of a test program (`--gtest_filter=Suite.*`), instead
# of one per test case as gtest_discover_tests registers them. Starting an instrumented test
# program costs about half a second, more than most suites' own work, so a process per case
# spent most of the sanitizer run starting processes. A failing CTest test names the suite; the
# failing case and its messages are in the test's output.
#
# The suites are listed when CTest runs (as gtest_discover_tests' PRE_TEST mode does) and listed
# again only once the program or this set-up changed.
#
#   corvanto_add_test_suites(<target> PREFIX <name prefix> LABELS <label>... [ENVIRONMENT <VAR=value>...])
#   corvanto_add_test_suites(<target> AREAS <area>... [ENVIRONMENT <VAR=value>...])
#
# registers `<prefix><Suite>` for each suite, parameterised (`Instance/Suite`) and typed
# (`Suite/0`) instantiations one by one. With AREAS (a program of several test areas, folders
# under core/tests/) a suite is `<area>.<Suite>`, labelled <area>, the area being the folder of
# its cases' source; a suite name two areas both use is one test per area, each running its own
# cases.

set(CORVANTO_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake)

# About how long the longer suites take on 2 cores running four tests at once, in seconds, as
# COST, like the real-program tests' costs: CTest starts the costliest tests first, so that on a
# clean clone, before it has timings of its own, these do not start last and end the run alone.
# Any other suite costs nothing and fills the gaps.
set(CORVANTO_SUITE_SECONDS workload.Workload=100 app.BackOffice=55 db.Migrations=27 driver.Crash=20
  app.OrderScreens=17 db.Open=13)

function(corvanto_add_test_suites target)
  cmake_parse_arguments(arg "" "PREFIX" "LABELS;ENVIRONMENT;AREAS" ${ARGN})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites)
  set(program "$<TARGET_FILE:${target}>")
  string(CONCAT include_content
    "if(EXISTS [==[${program}]==])\n"
    "  set(tests_file [==[${base}_tests.cmake]==])\n"
    "  if(NOT EXISTS \"\${tests_file}\" OR\n"
    "     NOT \"\${tests_file}\" IS_NEWER_THAN [==[${program}]==] OR\n"
    "     NOT \"\${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"\${tests_file}\" IS_NEWER_THAN [==[${CORVANTO_TEST_SUITES_SCRIPT}]==])\n"
    "    include([==[${CORVANTO_TEST_SUITES_SCRIPT}]==])\n"
    "    corvanto_write_test_suites(\n"
    "      PROGRAM [==[${program}]==]\n"
    "      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      PREFIX [==[${arg_PREFIX}]==]\n"
    "      LABELS [==[${arg_LABELS}]==]\n"
    "      AREAS [==[${arg_AREAS}]==]\n"
    "      ENVIRONMENT [==[${arg_ENVIRONMENT}]==]\n"
    "      COSTS [==[${CORVANTO_SUITE_SECONDS}]==]\n"
    "      OUTPUT \"\${tests_file}\")\n"
    "  endif()\n"
    "  include(\"\${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT "${include_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
