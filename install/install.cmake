# The install rules. Component "kalvane", installed by default: the program
# (qt/ over app/), its desktop entry, icon and AppStream metadata, an example settings
# file, the udev rule and the example unit of the gang watcher. Component "bench": the simulated FTDI libraries and
# the ftdi-bench command, installed only on request (cmake --install BUILD
# --component bench) into a folder of their own. Component "libftdi": see the
# end. package.cmake makes Debian packages of them.
include(${CMAKE_CURRENT_LIST_DIR}/layout.cmake)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/kalvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT kalvane)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kalvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT kalvane)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/example.kalvane.Kalvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT kalvane)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kalvane.ini.example
        DESTINATION ${KALVANE_INSTALL_SHARE_DIR} COMPONENT kalvane)
# The factory database's schema, for a DBA who applies it by hand
# (kalvane-station db init applies the same text, built in).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/postgresql/kalvane.sql
        DESTINATION ${KALVANE_INSTALL_SHARE_DIR}/postgresql COMPONENT kalvane)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/99-kalvane-ftdi.rules
        DESTINATION ${KALVANE_INSTALL_UDEV_RULES_DIR} COMPONENT kalvane)
# The example unit of a gang watcher; installed, never enabled.
if(NOT WIN32)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/kalvane-watch@.service
          DESTINATION ${KALVANE_INSTALL_SYSTEMD_UNIT_DIR} COMPONENT kalvane)
endif()

install(TARGETS ftd2xx_bench ftchipid_bench
        LIBRARY DESTINATION ${KALVANE_INSTALL_BENCH_DIR} COMPONENT bench EXCLUDE_FROM_ALL)
install(TARGETS ftdi-bench
        RUNTIME DESTINATION ${KALVANE_INSTALL_BENCH_DIR} COMPONENT bench EXCLUDE_FROM_ALL)

# Component "libftdi": the D2XX and chip-ID libraries over libftdi1 for real
# FTDI chips on Linux, installed only on request
# (cmake --install BUILD --component libftdi) into a folder of their own.
# Linux only, like libftdi1's build here.
if(TARGET ftd2xx_libftdi)
  install(TARGETS ftd2xx_libftdi ftchipid_libftdi
          LIBRARY DESTINATION ${KALVANE_INSTALL_LIBFTDI_DIR} COMPONENT libftdi EXCLUDE_FROM_ALL)
endif()
