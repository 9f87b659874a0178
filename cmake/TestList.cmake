# Writes the case listing of the GoogleTest executable gv_exe
# (--gtest_list_tests, run in gv_dir) to gv_list, with gv_listing,
# gv_errors and gv_list_result set; a failed listing removes gv_list. Run
# after each link of a test executable (cmake -P, see TestDiscovery.cmake)
# and, where the listing is missing or older than the executable, by
# TestDiscoveryRun.cmake when ctest starts.
execute_process(COMMAND "${gv_exe}" --gtest_list_tests
  WORKING_DIRECTORY "${gv_dir}"
  OUTPUT_VARIABLE gv_listing ERROR_VARIABLE gv_errors
  RESULT_VARIABLE gv_list_result TIMEOUT 120)
if(gv_list_result EQUAL 0)
  file(WRITE "${gv_list}" "${gv_listing}")
else()
  file(REMOVE "${gv_list}")
endif()
