# Registers the cases of a GoogleTest executable as ctest tests when ctest
# starts (as gtest_discover_tests does in PRE_TEST mode), one test per test
# suite where the suite's cases share a process well, one per case where they
# need a fresh one.
#
# gv_discover_tests(<target> PREFIX <prefix> [TIMEOUT <seconds per case>]
#                   [ISOLATED <suite>...] [SLOW <suite>...]
#                   [ENVIRONMENT <var=value>...]
#                   [PROPERTIES <name> <value>...])
#
# A suite runs as the one test "<prefix><Suite>" (--gtest_filter=<Suite>.*);
# the suites named ISOLATED run each case as "<prefix><Suite>.<Case>". A
# suite is grouped only when the whole executable passes in one process with
# its cases shuffled (--gtest_shuffle, two random orders): suites whose cases depend
# on fresh process-wide singletons (logger, update manager, registries,
# caches) are named ISOLATED. A suite's time-out is the per-case one times
# its cases, up to twenty minutes (a SLOW suite's at least ten).
# GV_TEST_PER_CASE=ON registers every case on its
# own, as before the grouping. The tests run in the target's binary folder.
#
# Small suites share a process: consecutive suites of an executable (neither
# ISOLATED nor SLOW) that have no more than GV_TEST_GROUP_CASES cases
# together run as the one test "<prefix><Suite>+<Suite>+..."
# (--gtest_filter=<Suite>.*:<Suite>.*), since every test process pays the
# sanitizers' start-up and the relocation of the engine library (about as
# much processor time as a small suite's cases together). A suite with more
# cases runs alone, as "<prefix><Suite>"; ctest -R with a suite's name still
# finds the test that runs it. GV_TEST_GROUP_CASES=0 gives every suite its
# own test.
#
# Order: ctest starts the tests of the highest COST first, and has no
# measured costs before its first run (a fresh clone). A suite's COST is
# its number of cases, a SLOW suite's (one that takes many seconds) a
# thousand more, and a case of a suite that is ISOLATED and SLOW 2000, so
# that the long ones do not start last and leave the other processors idle
# at the end of the run; the benchmark smoke runs (bench/CMakeLists.txt)
# come between the short and the slow suites.
option(GV_TEST_PER_CASE "Run every GoogleTest case as its own ctest test" OFF)
set(GV_TEST_GROUP_CASES 60 CACHE STRING
  "Largest number of cases of the small test suites that share one ctest test (0: one test per suite)")

set(GV_TEST_DISCOVERY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestDiscoveryRun.cmake)
set(GV_TEST_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestList.cmake)

function(gv_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;TIMEOUT"
    "ISOLATED;SLOW;ENVIRONMENT;PROPERTIES")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  set(isolated ${arg_ISOLATED})
  if(GV_TEST_PER_CASE)
    set(isolated "*")
  endif()
  set(params ${CMAKE_CURRENT_BINARY_DIR}/${target}_discovery.cmake)
  string(JOIN "\n" content
    "set(gv_exe [==[$<TARGET_FILE:${target}>]==])"
    "set(gv_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])"
    "set(gv_list [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_list.txt]==])"
    "set(gv_prefix [==[${arg_PREFIX}]==])"
    "set(gv_isolated [==[${isolated}]==])"
    "set(gv_slow [==[${arg_SLOW}]==])"
    "set(gv_group ${GV_TEST_GROUP_CASES})"
    "set(gv_timeout ${arg_TIMEOUT})"
    "set(gv_environment [==[${arg_ENVIRONMENT}]==])"
    "set(gv_properties [==[${arg_PROPERTIES}]==])"
    "include([==[${GV_TEST_DISCOVERY_SCRIPT}]==])"
    "")
  file(GENERATE OUTPUT ${params} CONTENT "${content}")
  # The build lists the cases right after the link, beside its other steps,
  # so that ctest does not start every executable in turn before the first
  # test; a listing that fails fails no build (ctest lists again and
  # reports it).
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D gv_exe=$<TARGET_FILE:${target}>
      -D gv_dir=${CMAKE_CURRENT_BINARY_DIR}
      -D gv_list=${CMAKE_CURRENT_BINARY_DIR}/${target}_list.txt
      -P ${GV_TEST_LIST_SCRIPT}
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${params})
endfunction()
