# Read by ctest after the discovered unit tests: they join the cli checks
# under the label "quick", the edit-build-test subset.
foreach(test IN LISTS engine_tests_TESTS regional_settings_tests_TESTS study_tests_TESTS report_file_tests_TESTS)
  set_tests_properties("${test}" PROPERTIES LABELS "unit;quick")
endforeach()
