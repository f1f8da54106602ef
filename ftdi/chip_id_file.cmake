# The one chip-ID library file the tool accepts, named by its size and MD5.
# Both empty (the default) take the values of the simulated bench's library,
# computed each time it is built. A build for a line with FTDI's real library
# sets both to the vendor file's values.
set(KALVANE_CHIPID_FILE_SIZE "" CACHE STRING
    "Size in bytes of the accepted chip-ID library file; empty: the bench's")
set(KALVANE_CHIPID_FILE_DIGEST "" CACHE STRING
    "MD5 of the accepted chip-ID library file as 32 hex digits; empty: the bench's")

set(KALVANE_CHIPID_FILE_HEADER_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(KALVANE_CHIPID_FILE_HEADER ${KALVANE_CHIPID_FILE_HEADER_DIR}/chip_id_file.h)
set(_chip_id_file_generator ${CMAKE_CURRENT_LIST_DIR}/generate_chip_id_file_header.cmake)

if(KALVANE_CHIPID_FILE_SIZE STREQUAL "" AND KALVANE_CHIPID_FILE_DIGEST STREQUAL "")
  # Accepting the bench's library makes this a test build: no line PC has
  # that file, so STORECHIPID would log 00000000 for every device.
  string(CONCAT _test_build_warning
      "This build accepts only the simulated bench's chip-ID library (KALVANE_CHIPID_FILE_SIZE and "
      "KALVANE_CHIPID_FILE_DIGEST are empty): it is a test build, and on a production line STORECHIPID "
      "logs chip ID 00000000. Configure both with the values of the line's chip-ID library.")
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    message(WARNING "${_test_build_warning}")
  endif()
  install(CODE "message(WARNING \"${_test_build_warning}\")" COMPONENT kalvane)
  add_custom_command(
    OUTPUT ${KALVANE_CHIPID_FILE_HEADER}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:ftchipid_bench> -DOUTPUT=${KALVANE_CHIPID_FILE_HEADER}
            -DTEST_BUILD=ON -P ${_chip_id_file_generator}
    DEPENDS ftchipid_bench ${_chip_id_file_generator}
    COMMENT "Taking size and MD5 of the bench's chip-ID library"
    VERBATIM)
elseif(KALVANE_CHIPID_FILE_SIZE STREQUAL "" OR KALVANE_CHIPID_FILE_DIGEST STREQUAL "")
  message(FATAL_ERROR "Set both KALVANE_CHIPID_FILE_SIZE and KALVANE_CHIPID_FILE_DIGEST, or neither")
else()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSIZE=${KALVANE_CHIPID_FILE_SIZE} -DDIGEST=${KALVANE_CHIPID_FILE_DIGEST}
            -DOUTPUT=${KALVANE_CHIPID_FILE_HEADER} -P ${_chip_id_file_generator}
    RESULT_VARIABLE _chip_id_file_result)
  if(NOT _chip_id_file_result EQUAL 0)
    message(FATAL_ERROR "KALVANE_CHIPID_FILE_SIZE or KALVANE_CHIPID_FILE_DIGEST is not valid")
  endif()
endif()
