# Table tests of the pure logic in kalvane_logic.
add_executable(kalvane_logic_tests
  ${CMAKE_CURRENT_LIST_DIR}/settings_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_encoding_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_number_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_identity_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/production_log_test.cpp
)
target_link_libraries(kalvane_logic_tests PRIVATE kalvane_logic GTest::gtest_main)
gtest_discover_tests(kalvane_logic_tests)
