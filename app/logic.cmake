# The system's pure logic, free of Qt: settings rules, the serial-number
# scheme, the command line, names derived from the program path, the texts
# of the production log.
add_library(kalvane_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ascii_case.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cp1250_case.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_encoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_number.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/production_log.cpp
)
target_include_directories(kalvane_logic PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(kalvane_logic PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(kalvane_logic PUBLIC kalvane_platform)
