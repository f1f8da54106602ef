# Where the install puts things, relative to the install prefix (GNU
# directories). Shared by the install rules and the end-to-end test, which
# runs the program from an installed copy.
include(GNUInstallDirs)

set(KALVANE_INSTALL_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/kalvane)
# The bench libraries' folder: never on the library search path, so that they
# stand in for FTDI's libraries only where LD_LIBRARY_PATH names it.
set(KALVANE_INSTALL_BENCH_DIR ${CMAKE_INSTALL_LIBDIR}/kalvane-bench)
# udev reads rules from lib/udev/rules.d under /usr (the package's prefix),
# never from a libdir with an architecture in it.
set(KALVANE_INSTALL_UDEV_RULES_DIR lib/udev/rules.d)
