# The install rules. Component "kalvane", installed by default: the program
# (app/), its desktop entry, icon and AppStream metadata, an example settings
# file and the udev rule. Component "bench": the simulated FTDI libraries and
# the ftdi-bench command, installed only on request (cmake --install BUILD
# --component bench) into a folder of their own. package.cmake makes Debian
# packages of them.
include(${CMAKE_CURRENT_LIST_DIR}/layout.cmake)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/kalvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT kalvane)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kalvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT kalvane)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/example.kalvane.Kalvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT kalvane)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kalvane.ini.example
        DESTINATION ${KALVANE_INSTALL_SHARE_DIR} COMPONENT kalvane)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/99-kalvane-ftdi.rules
        DESTINATION ${KALVANE_INSTALL_UDEV_RULES_DIR} COMPONENT kalvane)

install(TARGETS ftd2xx_bench ftchipid_bench
        LIBRARY DESTINATION ${KALVANE_INSTALL_BENCH_DIR} COMPONENT bench EXCLUDE_FROM_ALL)
install(TARGETS ftdi-bench
        RUNTIME DESTINATION ${KALVANE_INSTALL_BENCH_DIR} COMPONENT bench EXCLUDE_FROM_ALL)
