# Where the install puts things, relative to the install prefix (GNU
# directories). Shared by the install rules and the end-to-end test, which
# runs the program from an installed copy.
include(GNUInstallDirs)

set(KALVANE_INSTALL_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/kalvane)
# The programs: bin on Linux; on Windows the install folder itself, where
# kalvane.exe finds kalvane.ini beside it.
if(WIN32)
  set(KALVANE_INSTALL_PROGRAM_DIR .)
else()
  set(KALVANE_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
endif()
# The bench libraries' folder: never on the library search path, so that they
# stand in for FTDI's libraries only where LD_LIBRARY_PATH names it.
set(KALVANE_INSTALL_BENCH_DIR ${CMAKE_INSTALL_LIBDIR}/kalvane-bench)
# The libftdi1-based D2XX and chip-ID libraries' folder (component libftdi),
# likewise off the search path.
set(KALVANE_INSTALL_LIBFTDI_DIR ${CMAKE_INSTALL_LIBDIR}/kalvane-libftdi)
# udev reads rules from lib/udev/rules.d under /usr (the package's prefix),
# never from a libdir with an architecture in it.
set(KALVANE_INSTALL_UDEV_RULES_DIR lib/udev/rules.d)
# systemd's units of the package, under /usr like the udev rules.
set(KALVANE_INSTALL_SYSTEMD_UNIT_DIR lib/systemd/system)
