# The suites of a program of several test areas are named and labelled by the folder of their
# cases' source (-DFAKE=<fake program> -DOUT=<folder>): a suite name two areas share is one test
# per area running its own cases, a folder above the tests' own named `tests` is not taken for
# the area, and a case in a folder that is none of the program's areas stops the listing.
include(${CMAKE_CURRENT_LIST_DIR}/../TestSuitesList.cmake)
corvanto_write_test_suites(PROGRAM ${FAKE} WORKING_DIRECTORY ${OUT} AREAS "util;config"
  OUTPUT ${OUT}/suite_areas_tests.cmake)
file(READ ${OUT}/suite_areas_tests.cmake written)
foreach(expected
    "add_test([==[util.Money]==] [==[${FAKE}]==] [==[--gtest_filter=Money.adds:Money.splits]==] )\nset_tests_properties([==[util.Money]==] PROPERTIES\n  WORKING_DIRECTORY [==[${OUT}]==]\n  LABELS [==[util]==]"
    "add_test([==[config.Money]==] [==[${FAKE}]==] [==[--gtest_filter=Money.rounds]==] )\nset_tests_properties([==[config.Money]==] PROPERTIES\n  WORKING_DIRECTORY [==[${OUT}]==]\n  LABELS [==[config]==]"
    "add_test([==[config.Only]==] [==[${FAKE}]==] [==[--gtest_filter=Only.*]==] )\nset_tests_properties([==[config.Only]==] PROPERTIES\n  WORKING_DIRECTORY [==[${OUT}]==]\n  LABELS [==[config]==]")
  string(FIND "${written}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Missing from the written tests:\n${expected}\n\nWritten:\n${written}")
  endif()
endforeach()
string(REGEX MATCHALL "add_test\\(" added "${written}")
list(LENGTH added count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "Expected 3 tests, written ${count}:\n${written}")
endif()

file(WRITE ${OUT}/one_area.cmake
  "include([==[${CMAKE_CURRENT_LIST_DIR}/../TestSuitesList.cmake]==])\n"
  "corvanto_write_test_suites(PROGRAM [==[${FAKE}]==] WORKING_DIRECTORY [==[${OUT}]==] AREAS util\n"
  "  OUTPUT [==[${OUT}/one_area_tests.cmake]==])\n")
execute_process(COMMAND ${CMAKE_COMMAND} -P ${OUT}/one_area.cmake RESULT_VARIABLE result ERROR_VARIABLE errors)
# (CMake wraps the message's lines.)
string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
if(result EQUAL 0 OR NOT errors MATCHES "Money\\.rounds is in [^ ]*config/money_test\\.cpp, in none of its areas \\(util\\)")
  message(FATAL_ERROR "A case outside the program's areas was not refused (${result}):\n${errors}")
endif()
