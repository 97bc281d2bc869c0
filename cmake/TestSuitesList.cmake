# Run by CTest through the include file corvanto_add_test_suites() (TestSuites.cmake) writes: lists
# a GoogleTest program's suites and writes a CTest script registering one test per suite.

# A suite whose every case skipped itself is reported as skipped; one with a case that passed or
# failed is not (GoogleTest lists the failures after the skipped cases, so the pattern's end of
# output does not match then).
set(corvanto_all_skipped
  "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")

function(corvanto_write_test_suites)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PROGRAM;WORKING_DIRECTORY;PREFIX;LABELS;ENVIRONMENT;COSTS;OUTPUT" "")
  execute_process(
    COMMAND "${arg_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
    TIMEOUT 60
    OUTPUT_VARIABLE listed
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot list the tests of ${arg_PROGRAM} (${result}):\n${listed}\n${errors}")
  endif()
  # The comments after typed and parameterised names (`# TypeParam = ...`, `# GetParam() = ...`)
  # may hold any character; the names themselves are identifiers, `/` and digits.
  string(REGEX REPLACE " *#[^\n]*" "" listed "${listed}")
  string(REPLACE "\n" ";" lines "${listed}")

  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^  +([^ ]+)$")
      if(suite AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        set(enabled_${suite} TRUE)
      endif()
    elseif(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite ${CMAKE_MATCH_1})
      list(APPEND suites ${suite})
      set(enabled_${suite} FALSE)
    else()
      set(suite)  # gtest_main's greeting
    endif()
  endforeach()
  if(NOT suites)
    message(FATAL_ERROR "${arg_PROGRAM} lists no tests:\n${listed}")
  endif()

  set(script "# Written by TestSuitesList.cmake from `${arg_PROGRAM} --gtest_list_tests`.\n")
  foreach(suite IN LISTS suites)
    set(name "${arg_PREFIX}${suite}")
    set(disabled FALSE)
    set(also_disabled)
    if(suite MATCHES "(^|/)DISABLED_" OR NOT enabled_${suite})
      # Run only when asked for by name, as GoogleTest itself runs disabled tests.
      set(disabled TRUE)
      set(also_disabled --gtest_also_run_disabled_tests)
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${arg_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==] ${also_disabled})\n"
      "set_tests_properties([==[${name}]==] PROPERTIES\n"
      "  WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]\n"
      "  LABELS [==[${arg_LABELS}]==]\n"
      "  SKIP_REGULAR_EXPRESSION [==[${corvanto_all_skipped}]==]\n")
    if(arg_ENVIRONMENT)
      string(APPEND script "  ENVIRONMENT [==[${arg_ENVIRONMENT}]==]\n")
    endif()
    foreach(cost IN LISTS arg_COSTS)
      if(cost MATCHES "^(.*)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL name)
        string(APPEND script "  COST ${CMAKE_MATCH_2}\n")
      endif()
    endforeach()
    if(disabled)
      string(APPEND script "  DISABLED TRUE\n")
    endif()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${arg_OUTPUT}" "${script}")
endfunction()
