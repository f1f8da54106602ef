# The Windows installer, made by CPack's NSIS generator (makensis, Debian
# package nsis) from the mingw-w64 build: after the build,
#
#   (cd build-windows && cpack)
#
# writes build-windows/packages/kalvane-<version>-win64.exe, a 64-bit
# installer. It installs kalvane.exe, kalvane-station.exe, libpq.dll and the
# OpenSSL DLLs it needs with their licences (licenses\, where the build has
# the factory database: factory/CMakeLists.txt), the example settings, the
# manual as text (Kalvane.txt: a Windows preface and the two manual pages)
# and the licence, which is also its licence page (and Expat's,
# LICENSE-expat.txt, which the station holds), into one
# folder with a Start-menu entry and an uninstaller. The folder is
# C:\Kalvane unless /D= names another: without -I, kalvane.exe stores its
# counter in kalvane.ini beside itself, and Windows' default rights on C:\
# let its users change the files of a folder made there. The uninstaller
# deletes what the installer put there and nothing else, so the operator's
# settings and logs stay. Silent: "kalvane-<version>-win64.exe /S
# [/D=FOLDER]" and "Uninstall.exe /S".
#
# FTDI's driver package provides ftd2xx.dll; neither it nor the bench's
# DLLs are in the installer. A build that accepts the bench's chip-ID
# library (KALVANE_CHIPID_ACCEPTS_BENCH) is a test build: its version ends
# in "-bench".
include(${CMAKE_CURRENT_LIST_DIR}/layout.cmake)

if(KALVANE_CHIPID_ACCEPTS_BENCH)
  set(KALVANE_VERSION "${PROJECT_VERSION}-bench")
else()
  set(KALVANE_VERSION "${PROJECT_VERSION}")
endif()

# The texts, with CR LF line ends (windows/windows_text.cmake), written when
# the build is configured: CPack wants the licence file to exist by then.
find_program(KALVANE_GROFF groff REQUIRED)
set(_kalvane_windows_text_dir ${CMAKE_BINARY_DIR}/windows-installer)
set(_kalvane_windows_texts)
# Writes ${_kalvane_windows_text_dir}/NAME from the files INPUTS (manual
# pages rendered), each configured with @KALVANE_VERSION@ first.
function(kalvane_windows_text name)
  set(inputs)
  foreach(input IN LISTS ARGN)
    get_filename_component(input_name ${input} NAME)
    set(configured ${_kalvane_windows_text_dir}/configured/${input_name})
    configure_file(${input} ${configured} @ONLY)
    list(APPEND inputs ${configured})
  endforeach()
  set(output ${_kalvane_windows_text_dir}/${name})
  string(REPLACE ";" "|" input_list "${inputs}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DINPUTS=${input_list} -DGROFF=${KALVANE_GROFF}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows/windows_text.cmake
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot write ${output}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows/windows_text.cmake)
  set(_kalvane_windows_texts ${_kalvane_windows_texts} ${output} PARENT_SCOPE)
endfunction()

kalvane_windows_text(Kalvane.txt ${CMAKE_CURRENT_LIST_DIR}/windows/manual-preface.txt
                     ${CMAKE_CURRENT_LIST_DIR}/kalvane.1 ${CMAKE_CURRENT_LIST_DIR}/kalvane-station.1)
kalvane_windows_text(LICENSE.txt ${PROJECT_SOURCE_DIR}/LICENSE)
kalvane_windows_text(kalvane.ini.example ${CMAKE_CURRENT_LIST_DIR}/kalvane.ini.example)
# kalvane-station.exe holds Expat (the template reader), built from its
# source: its MIT licence goes beside it.
if(KALVANE_EXPAT_SOURCE)
  kalvane_windows_text(LICENSE-expat.txt ${KALVANE_EXPAT_SOURCE}/COPYING)
endif()
install(FILES ${_kalvane_windows_texts} DESTINATION ${KALVANE_INSTALL_PROGRAM_DIR} COMPONENT kalvane)

set(CPACK_GENERATOR NSIS)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME Kalvane)
set(CPACK_PACKAGE_VENDOR Kalvane)
set(CPACK_PACKAGE_VERSION ${KALVANE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Programs serial numbers into FTDI USB devices on a production line")
set(CPACK_PACKAGE_FILE_NAME kalvane-${KALVANE_VERSION}-win64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kalvane)
# One registry key for every version, so that a new version finds the old
# one and removes it first.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kalvane)
set(CPACK_RESOURCE_FILE_LICENSE ${_kalvane_windows_text_dir}/LICENSE.txt)
set(CPACK_MONOLITHIC_INSTALL ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_NSIS_INSTALL_ROOT "C:")
set(CPACK_NSIS_PACKAGE_NAME "Kalvane ${KALVANE_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "Kalvane ${KALVANE_VERSION}")
# A 64-bit installer, as the programs it installs, with Unicode texts; its
# Start-menu folder is "Kalvane" whatever the version.
set(CPACK_NSIS_DEFINES "Target amd64-unicode\n  !define MUI_STARTMENUPAGE_DEFAULTFOLDER Kalvane")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/win32/kalvane.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/win32/kalvane.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME kalvane.exe)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The settings lock that kalvane.exe keeps beside kalvane.ini is the
# program's, not the operator's: it goes with the program.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "Delete \"$INSTDIR\\kalvane.ini.lock\"")
# The Start-menu folder "Kalvane": the window, started in the install folder,
# and the manual.
set(CPACK_PACKAGE_EXECUTABLES kalvane Kalvane)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MENU_LINKS Kalvane.txt "Kalvane manual")

include(CPack)
