# The one chip-ID library file the tool accepts, named by its size and MD5.
# Both empty (the default) take the values of the simulated bench's library,
# computed each time it is built. A build for a line with FTDI's real library
# sets both to the vendor file's values.
set(KALVANE_CHIPID_FILE_SIZE "" CACHE STRING
    "Size in bytes of the accepted chip-ID library file; empty: the bench's")
set(KALVANE_CHIPID_FILE_DIGEST "" CACHE STRING
    "MD5 of the accepted chip-ID library file as 32 hex digits; empty: the bench's")
include(${CMAKE_CURRENT_LIST_DIR}/chip_id_choice.cmake)

set(KALVANE_CHIPID_FILE_HEADER_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(KALVANE_CHIPID_FILE_HEADER ${KALVANE_CHIPID_FILE_HEADER_DIR}/chip_id_file.h)
set(_chip_id_file_generator ${CMAKE_CURRENT_LIST_DIR}/generate_chip_id_file_header.cmake)

# kalvane_chip_id_file_header(HEADER LIBRARY_TARGET [TEST_BUILD ON|OFF] [COMMENT TEXT])
# Writes HEADER, naming the file that LIBRARY_TARGET builds by its size and
# MD5, each time that library is built. The tests use it too, for builds of
# the driver unit that accept another chip-ID library.
function(kalvane_chip_id_file_header header library_target)
  cmake_parse_arguments(arg "" "TEST_BUILD;COMMENT" "" ${ARGN})
  set(generator ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/generate_chip_id_file_header.cmake)
  set(definitions -DLIBRARY=$<TARGET_FILE:${library_target}> -DOUTPUT=${header})
  if(DEFINED arg_TEST_BUILD)
    list(APPEND definitions -DTEST_BUILD=${arg_TEST_BUILD})
  endif()
  if(NOT DEFINED arg_COMMENT)
    set(arg_COMMENT "Taking size and MD5 of ${library_target}")
  endif()
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} ${definitions} -P ${generator}
    DEPENDS ${library_target} ${generator}
    COMMENT "${arg_COMMENT}"
    VERBATIM)
endfunction()

if(KALVANE_CHIPID_FILE_SIZE STREQUAL "" AND KALVANE_CHIPID_FILE_DIGEST STREQUAL "")
  # Accepting the bench's library makes this a test build: no line PC has
  # that file, so STORECHIPID would log 00000000 for every device.
  if(KALVANE_CHIPID_ACCEPTS_BENCH)
    string(CONCAT _test_build_warning
        "This build accepts only the simulated bench's chip-ID library (KALVANE_CHIPID_FILE_SIZE and "
        "KALVANE_CHIPID_FILE_DIGEST are empty): it is a test build, and on a production line STORECHIPID "
        "logs chip ID 00000000. Configure both with the values of the line's chip-ID library, or "
        "KALVANE_CHIPID_LIBRARY=libftdi for the libftdi1-based one.")
    if(CMAKE_BUILD_TYPE STREQUAL "Release")
      message(WARNING "${_test_build_warning}")
    endif()
    install(CODE "message(WARNING \"${_test_build_warning}\")" COMPONENT kalvane)
  endif()
  kalvane_chip_id_file_header(${KALVANE_CHIPID_FILE_HEADER} ${KALVANE_CHIPID_LIBRARY_TARGET}
    TEST_BUILD ${KALVANE_CHIPID_ACCEPTS_BENCH}
    COMMENT "Taking size and MD5 of the ${KALVANE_CHIPID_LIBRARY} chip-ID library")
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
