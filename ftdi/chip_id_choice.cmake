# Which chip-ID library file the tool accepts when KALVANE_CHIPID_FILE_SIZE
# and KALVANE_CHIPID_FILE_DIGEST are empty:
#   bench    the simulated bench's (the default; for tests and the demo)
#   libftdi  the libftdi1-based one of usb/ (real FT232R chips on Linux with
#            open-source libraries only)
# Size and digest, when given, name any other file (FTDI's own) and win.
set(KALVANE_CHIPID_LIBRARY "bench" CACHE STRING
    "Chip-ID library file accepted when no size and digest are given: bench or libftdi")
set_property(CACHE KALVANE_CHIPID_LIBRARY PROPERTY STRINGS bench libftdi)

if(KALVANE_CHIPID_LIBRARY STREQUAL "bench")
  set(KALVANE_CHIPID_LIBRARY_TARGET ftchipid_bench)
elseif(KALVANE_CHIPID_LIBRARY STREQUAL "libftdi")
  set(KALVANE_CHIPID_LIBRARY_TARGET ftchipid_libftdi)
else()
  message(FATAL_ERROR "KALVANE_CHIPID_LIBRARY is '${KALVANE_CHIPID_LIBRARY}'; it must be bench or libftdi")
endif()

# Whether the build accepts the bench's chip-ID library, for the tests that
# read chip IDs from the bench through the window.
if(KALVANE_CHIPID_FILE_SIZE STREQUAL "" AND KALVANE_CHIPID_FILE_DIGEST STREQUAL ""
   AND KALVANE_CHIPID_LIBRARY STREQUAL "bench")
  set(KALVANE_CHIPID_ACCEPTS_BENCH TRUE CACHE INTERNAL "")
else()
  set(KALVANE_CHIPID_ACCEPTS_BENCH FALSE CACHE INTERNAL "")
endif()
