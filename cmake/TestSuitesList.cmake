# Run by CTest through the include file corvanto_add_test_suites() (TestSuites.cmake) writes: lists
# a GoogleTest program's suites and writes a CTest script registering one test per suite.

# A suite whose every case skipped itself is reported as skipped; one with a case that passed or
# failed is not (GoogleTest lists the failures after the skipped cases, so the pattern's end of
# output does not match then).
set(corvanto_all_skipped
  "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")

function(corvanto_write_test_suites)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PROGRAM;WORKING_DIRECTORY;PREFIX;LABELS;AREAS;ENVIRONMENT;COSTS;OUTPUT" "")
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

  if(arg_AREAS)
    corvanto_suite_areas()
  endif()

  set(script "# Written by TestSuitesList.cmake from `${arg_PROGRAM} --gtest_list_tests`.\n")
  set(tests)
  foreach(suite IN LISTS suites)
    if(NOT arg_AREAS)
      list(APPEND tests "${arg_PREFIX}${suite}|${suite}.*|${arg_LABELS}")
    elseif(NOT areas_${suite})
      message(FATAL_ERROR "${arg_PROGRAM}: no source file listed for the suite ${suite}")
    else()
      list(LENGTH areas_${suite} suite_areas)
      foreach(area IN LISTS areas_${suite})
        set(filter "${suite}.*")
        if(suite_areas GREATER 1)
          list(TRANSFORM cases_${suite}_${area} PREPEND "${suite}." OUTPUT_VARIABLE filter)
          list(JOIN filter ":" filter)
        endif()
        list(APPEND tests "${area}.${suite}|${filter}|${area}")
      endforeach()
    endif()
  endforeach()
  foreach(test IN LISTS tests)
    string(REPLACE "|" ";" test "${test}")
    list(GET test 0 name)
    list(GET test 1 filter)
    list(SUBLIST test 2 -1 labels)
    string(REGEX REPLACE "\\..*" "" suite "${filter}")
    set(disabled FALSE)
    set(also_disabled)
    if(suite MATCHES "(^|/)DISABLED_" OR NOT enabled_${suite})
      # Run only when asked for by name, as GoogleTest itself runs disabled tests.
      set(disabled TRUE)
      set(also_disabled --gtest_also_run_disabled_tests)
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${arg_PROGRAM}]==] [==[--gtest_filter=${filter}]==] ${also_disabled})\n"
      "set_tests_properties([==[${name}]==] PROPERTIES\n"
      "  WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]\n"
      "  LABELS [==[${labels}]==]\n"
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

# Sets, in the caller, areas_<suite> (the areas whose sources hold the suite's cases, from the
# program's JSON listing, which names each case's file) and cases_<suite>_<area> (those cases).
macro(corvanto_suite_areas)
  set(json "${arg_OUTPUT}.json")
  execute_process(
    COMMAND "${arg_PROGRAM}" --gtest_list_tests "--gtest_output=json:${json}"
    WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
    TIMEOUT 60
    OUTPUT_QUIET
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot list the tests of ${arg_PROGRAM} as JSON (${result}):\n${errors}")
  endif()
  # Only the suites', cases' and files' names are read: a parameter's printed value may hold any
  # character.
  file(STRINGS "${json}" json_lines REGEX "^      \"name\": |^          \"(name|file)\": ")
  foreach(line IN LISTS json_lines)
    string(REPLACE "\\/" "/" line "${line}")
    if(line MATCHES "^      \"name\": \"(.*)\",$")
      set(json_suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^          \"name\": \"(.*)\",$")
      set(json_case "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^          \"file\": \"(.*)\",$")
      set(file "${CMAKE_MATCH_1}")
      set(area)
      if(file MATCHES "^(.*/)?tests/([^/]+)/")
        set(area "${CMAKE_MATCH_2}")
      endif()
      # (CTest runs this without the policies that make IN_LIST an operator.)
      list(FIND arg_AREAS "${area}" known)
      if(known EQUAL -1)
        message(FATAL_ERROR "${arg_PROGRAM}: ${json_suite}.${json_case} is in ${file}, in none of its areas (${arg_AREAS})")
      endif()
      list(APPEND "areas_${json_suite}" ${area})
      list(REMOVE_DUPLICATES "areas_${json_suite}")
      list(APPEND "cases_${json_suite}_${area}" "${json_case}")
    endif()
  endforeach()
endmacro()
