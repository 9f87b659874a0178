# Read by ctest through the include file that gv_discover_tests writes (see
# TestDiscovery.cmake), with gv_exe, gv_dir, gv_list, gv_prefix, gv_isolated
# ("*" for all), gv_slow, gv_timeout (per case), gv_environment and gv_properties
# set. Reads the listing of the executable's cases that the build wrote
# after linking it (listing them again only when the executable is newer
# than the saved listing) and adds the tests.

if(NOT EXISTS "${gv_exe}")
  add_test("${gv_prefix}NOT_BUILT" "${gv_exe}")
  return()
endif()

if(NOT EXISTS "${gv_list}" OR "${gv_exe}" IS_NEWER_THAN "${gv_list}")
  include("${CMAKE_CURRENT_LIST_DIR}/TestList.cmake")
  if(NOT gv_list_result EQUAL 0)
    message(WARNING "${gv_exe} --gtest_list_tests failed (${gv_list_result}):\n"
      "${gv_listing}${gv_errors}")
    add_test("${gv_prefix}NOT_LISTED" "${gv_exe}" --gtest_list_tests)
    return()
  endif()
else()
  file(READ "${gv_list}" gv_listing)
endif()

# The listing: "Suite." lines, each followed by "  Case" lines; typed and
# value-parameterised names carry a "  # ..." comment after them.
string(REPLACE ";" "\\;" gv_listing "${gv_listing}")
string(REPLACE "\n" ";" gv_lines "${gv_listing}")
set(gv_suite "")
set(gv_suites "")
foreach(gv_line IN LISTS gv_lines)
  string(REGEX REPLACE "#.*" "" gv_line "${gv_line}")
  string(STRIP "${gv_line}" gv_name)
  if(gv_name STREQUAL "")
    continue()
  endif()
  if(gv_line MATCHES "^ ")
    if(NOT gv_suite STREQUAL "" AND NOT gv_name MATCHES "^DISABLED_")
      list(APPEND "gv_cases_${gv_suite}" "${gv_name}")
    endif()
  else()
    string(REGEX REPLACE "\\.$" "" gv_suite "${gv_name}")
    if(gv_suite MATCHES "^DISABLED_|/DISABLED_")
      set(gv_suite "")
    else()
      list(APPEND gv_suites "${gv_suite}")
    endif()
  endif()
endforeach()

# Adds the test gv_chunk_name running the suites of gv_chunk_filter, with
# gv_chunk_cases cases; a suite's time-out is the per-case one times its
# cases, up to twenty minutes, and a slow suite's at least ten minutes (a
# suite of one case that takes a minute on an idle machine takes several
# while other builds and tests share the processors).
macro(gv_add_chunk)
  if(NOT gv_chunk_cases EQUAL 0)
    add_test("${gv_chunk_name}" "${gv_exe}" "--gtest_filter=${gv_chunk_filter}")
    math(EXPR gv_suite_timeout "${gv_timeout} * ${gv_chunk_cases}")
    if(gv_chunk_cost GREATER_EQUAL 1000 AND gv_suite_timeout LESS 600)
      set(gv_suite_timeout 600)
    endif()
    if(gv_suite_timeout GREATER 1200)
      set(gv_suite_timeout 1200)
    endif()
    set_tests_properties("${gv_chunk_name}" PROPERTIES
      WORKING_DIRECTORY "${gv_dir}" TIMEOUT ${gv_suite_timeout}
      COST ${gv_chunk_cost} ENVIRONMENT "${gv_environment}" ${gv_properties})
  endif()
  set(gv_chunk_name "")
  set(gv_chunk_filter "")
  set(gv_chunk_cases 0)
  set(gv_chunk_cost 0)
endmacro()

if(NOT DEFINED gv_group)
  set(gv_group 0)
endif()
set(gv_chunk_cases 0)
gv_add_chunk()
foreach(gv_suite IN LISTS gv_suites)
  if(NOT gv_cases_${gv_suite})
    continue()
  endif()
  # A parameterised suite "Prefix/Suite/0" is named ISOLATED as "Suite".
  string(REGEX REPLACE "^[^/]*/|/[0-9]+$" "" gv_base "${gv_suite}")
  list(FIND gv_isolated "${gv_suite}" gv_found_suite)
  list(FIND gv_isolated "${gv_base}" gv_found_base)
  if(gv_isolated STREQUAL "*" OR gv_found_suite GREATER -1
     OR gv_found_base GREATER -1)
    # Cases of a suite that is SLOW as well start early, before the slow
    # suites, with time-outs of at least ten minutes: such a case pays a
    # process of its own for many seconds of work (the content's sky cases
    # take two minutes each while the other tests run), and started behind
    # the slow suites it was still running half a minute after every other
    # test had ended.
    list(FIND gv_slow "${gv_suite}" gv_slow_suite)
    list(FIND gv_slow "${gv_base}" gv_slow_base)
    set(gv_case_cost 0)
    set(gv_case_timeout ${gv_timeout})
    if(gv_slow_suite GREATER -1 OR gv_slow_base GREATER -1)
      set(gv_case_cost 2000)
      if(gv_case_timeout LESS 600)
        set(gv_case_timeout 600)
      endif()
    endif()
    foreach(gv_case IN LISTS "gv_cases_${gv_suite}")
      set(gv_test "${gv_prefix}${gv_suite}.${gv_case}")
      add_test("${gv_test}" "${gv_exe}" "--gtest_filter=${gv_suite}.${gv_case}")
      set_tests_properties("${gv_test}" PROPERTIES
        WORKING_DIRECTORY "${gv_dir}" TIMEOUT ${gv_case_timeout}
        COST ${gv_case_cost}
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
        ENVIRONMENT "${gv_environment}" ${gv_properties})
    endforeach()
  else()
    list(LENGTH "gv_cases_${gv_suite}" gv_count)
    list(FIND gv_slow "${gv_suite}" gv_slow_suite)
    list(FIND gv_slow "${gv_base}" gv_slow_base)
    if(gv_slow_suite GREATER -1 OR gv_slow_base GREATER -1)
      # A slow suite runs alone, started before the others.
      gv_add_chunk()
      set(gv_chunk_name "${gv_prefix}${gv_suite}")
      set(gv_chunk_filter "${gv_suite}.*")
      set(gv_chunk_cases ${gv_count})
      math(EXPR gv_chunk_cost "${gv_count} + 1000")
      gv_add_chunk()
    else()
      math(EXPR gv_together "${gv_chunk_cases} + ${gv_count}")
      if(gv_together GREATER gv_group AND NOT gv_chunk_cases EQUAL 0)
        gv_add_chunk()
      endif()
      if(gv_chunk_cases EQUAL 0)
        set(gv_chunk_name "${gv_prefix}${gv_suite}")
        set(gv_chunk_filter "${gv_suite}.*")
      else()
        string(APPEND gv_chunk_name "+${gv_suite}")
        string(APPEND gv_chunk_filter ":${gv_suite}.*")
      endif()
      math(EXPR gv_chunk_cases "${gv_chunk_cases} + ${gv_count}")
      set(gv_chunk_cost ${gv_chunk_cases})
      if(gv_chunk_cases GREATER_EQUAL gv_group)
        gv_add_chunk()
      endif()
    endif()
  endif()
  unset(gv_cases_${gv_suite})
endforeach()
gv_add_chunk()
