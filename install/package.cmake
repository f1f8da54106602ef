# The Debian packages, made by CPack from the install components:
#   kalvane          component kalvane: the program and its files;
#   kalvane-libftdi  component libftdi, when the build has it: the D2XX and
#                    chip-ID libraries built on libftdi1.
# The bench is not packaged: it stands in for the device library, and a line
# PC must not be able to program pretend devices with the line's counter.
#
# scripts/package builds them with Debian's compiler flags; the dependencies
# come from dpkg-shlibdeps. A build that takes the chip-ID values of the
# bench (KALVANE_CHIPID_ACCEPTS_BENCH) makes a test package: version suffix ~bench, and its description and
# README.Debian say that it accepts no chip-ID library but the bench's.
# Included last, so that every install component of the build is known.

set(KALVANE_PACKAGE_MAINTAINER "Kalvane maintainers <maintainers@users.noreply.c-seed-d27c1c2a.example>"
    CACHE STRING "Maintainer field of the Debian packages")

get_cmake_property(_kalvane_install_components COMPONENTS)
set(KALVANE_PACKAGE_HAS_LIBFTDI OFF)
if(libftdi IN_LIST _kalvane_install_components)
  set(KALVANE_PACKAGE_HAS_LIBFTDI ON)
endif()

if(KALVANE_CHIPID_ACCEPTS_BENCH)
  set(KALVANE_PACKAGE_VERSION "${PROJECT_VERSION}~bench")
  set(_kalvane_synopsis_tail " (test package)")
  set(KALVANE_PACKAGE_CHIPID_TEXT
      "THIS IS A TEST PACKAGE. It was built with the chip-ID values of the
simulated bench, so with STORECHIPID it accepts only the bench's chip-ID
library. A line that logs chip IDs needs a package built for its chip-ID
library: the libftdi1-based one of kalvane-libftdi
  scripts/package -DKALVANE_CHIPID_LIBRARY=libftdi
or another file, named by its size and MD5
  scripts/package -DKALVANE_CHIPID_FILE_SIZE=SIZE -DKALVANE_CHIPID_FILE_DIGEST=MD5")
  set(_kalvane_chipid_description
      "TEST PACKAGE: built with the simulated bench's chip-ID values, it accepts\nno chip-ID library but the bench's. Do not\ninstall it on a line that logs chip IDs (STORECHIPID).")
elseif(KALVANE_CHIPID_FILE_SIZE STREQUAL "")
  # The libftdi1-based chip-ID library of this very build.
  set(KALVANE_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(_kalvane_synopsis_tail "")
  set(KALVANE_PACKAGE_CHIPID_TEXT
      "With STORECHIPID, Kalvane loads the chip-ID library libftchipid.so only
from the line's working folder, and only the one file built with this
package: /usr/lib/kalvane-libftdi/libftchipid.so of the package
kalvane-libftdi of the same build. Copy that file into each working folder;
any other file is refused.")
  set(_kalvane_chipid_description
      "With STORECHIPID it logs chip IDs through the libftchipid.so of the\nkalvane-libftdi package of the same build, and accepts no other file.")
else()
  set(KALVANE_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(_kalvane_synopsis_tail "")
  set(KALVANE_PACKAGE_CHIPID_TEXT
      "With STORECHIPID, Kalvane loads the chip-ID library libftchipid.so
only from the line's working folder, and only the one file this package
was built for: ${KALVANE_CHIPID_FILE_SIZE} bytes, MD5 ${KALVANE_CHIPID_FILE_DIGEST}.
Copy that file into each working folder; any other file is refused.")
  set(_kalvane_chipid_description
      "With STORECHIPID it logs chip IDs through the libftchipid.so of\n${KALVANE_CHIPID_FILE_SIZE} bytes, MD5 ${KALVANE_CHIPID_FILE_DIGEST}, and accepts no other file.")
endif()

if(KALVANE_PACKAGE_HAS_LIBFTDI)
  set(KALVANE_PACKAGE_LIBFTDI_TEXT
      "\n\nThe package kalvane-libftdi holds libraries built on Debian's libftdi1
that take the place of FTDI's libraries for FT232R chips; see its
description.")
else()
  set(KALVANE_PACKAGE_LIBFTDI_TEXT "")
endif()

# The package documentation: copyright, changelog, README.Debian and the
# manual page, compressed as Debian wants them.
find_program(KALVANE_GZIP gzip REQUIRED)
set(_kalvane_package_doc_dir ${CMAKE_BINARY_DIR}/package-doc)
# Writes $2 (a file name in the package documentation folder) compressed
# from the configured template $1.
function(kalvane_compressed_doc template name)
  set(configured ${_kalvane_package_doc_dir}/configured/${name})
  configure_file(${template} ${configured} @ONLY)
  add_custom_command(
    OUTPUT ${_kalvane_package_doc_dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${configured} ${_kalvane_package_doc_dir}/${name}
    COMMAND ${KALVANE_GZIP} -9nf ${_kalvane_package_doc_dir}/${name}
    DEPENDS ${configured}
    VERBATIM)
endfunction()

set(KALVANE_VERSION ${PROJECT_VERSION})
set(_kalvane_docs)
foreach(package IN ITEMS kalvane kalvane-libftdi)
  set(KALVANE_PACKAGE_NAME ${package})
  kalvane_compressed_doc(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${package}/changelog)
  list(APPEND _kalvane_docs ${_kalvane_package_doc_dir}/${package}/changelog.gz)
endforeach()
foreach(page IN ITEMS kalvane.1 kalvane-station.1)
  kalvane_compressed_doc(${CMAKE_CURRENT_LIST_DIR}/${page} ${page})
  list(APPEND _kalvane_docs ${_kalvane_package_doc_dir}/${page}.gz)
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.Debian.in ${_kalvane_package_doc_dir}/kalvane/README.Debian @ONLY)
# The copyright file carries the terms of the root LICENSE (MIT, which Debian
# calls Expat) in Debian's machine-readable format: each line indented by one
# space, an empty line written as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _kalvane_license_lines)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
set(KALVANE_LICENSE_TERMS "")
foreach(line IN LISTS _kalvane_license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(KALVANE_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "" AND NOT KALVANE_LICENSE_TERMS STREQUAL "")
    string(APPEND KALVANE_LICENSE_TERMS " .\n")
  elseif(line MATCHES "^Permission" OR NOT KALVANE_LICENSE_TERMS STREQUAL "")
    string(APPEND KALVANE_LICENSE_TERMS " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" KALVANE_LICENSE_TERMS "${KALVANE_LICENSE_TERMS}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${_kalvane_package_doc_dir}/copyright @ONLY)
add_custom_target(kalvane_package_docs ALL DEPENDS ${_kalvane_docs})

install(FILES ${_kalvane_package_doc_dir}/copyright ${_kalvane_package_doc_dir}/kalvane/changelog.gz
              ${_kalvane_package_doc_dir}/kalvane/README.Debian
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kalvane COMPONENT kalvane)
install(FILES ${_kalvane_package_doc_dir}/kalvane.1.gz ${_kalvane_package_doc_dir}/kalvane-station.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT kalvane)
if(KALVANE_PACKAGE_HAS_LIBFTDI)
  install(FILES ${_kalvane_package_doc_dir}/copyright ${_kalvane_package_doc_dir}/kalvane-libftdi/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kalvane-libftdi COMPONENT libftdi)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/kalvane-libftdi.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kalvane-libftdi COMPONENT libftdi)
endif()

# CPack's DEB generator, one package per component.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalvane)
set(CPACK_PACKAGE_VENDOR "Kalvane")
set(CPACK_PACKAGE_VERSION ${KALVANE_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "${KALVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL kalvane)
if(KALVANE_PACKAGE_HAS_LIBFTDI)
  list(APPEND CPACK_COMPONENTS_ALL libftdi)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KALVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_KALVANE_PACKAGE_NAME kalvane)
# Qt loads its X11 platform plugin at run time, out of dpkg-shlibdeps' sight;
# without it the window cannot open. libpq5 carries the factory database
# ([Database] in the settings); the programs bind it by name at run time,
# out of shlibdeps' sight too.
# libjs-chart.js: the HTML report's charts are its Chart.js, built in from
# the package at build time; the dependency names the code the program
# carries and keeps its licence and updates in Debian's sight.
set(CPACK_DEBIAN_KALVANE_PACKAGE_DEPENDS "qt6-qpa-plugins, libpq5, libjs-chart.js")
set(CPACK_DEBIAN_KALVANE_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postinst)
set(CPACK_DEBIAN_KALVANE_DESCRIPTION
    "program serial numbers into FTDI USB devices${_kalvane_synopsis_tail}
Kalvane is a desktop tool for production lines. For each attached device
it writes the USB identity and the next serial number from a running
counter into the EEPROM of the device's FTDI USB-serial chip, appends a
line to the production log and stores the advanced counter.

It drives the devices through FTDI's D2XX library, libftd2xx.so, which
Debian cannot ship: install it from FTDI's archive as
/usr/share/doc/kalvane/README.Debian describes.

${_kalvane_chipid_description}")
if(KALVANE_PACKAGE_HAS_LIBFTDI)
  set(CPACK_DEBIAN_KALVANE_PACKAGE_SUGGESTS kalvane-libftdi)
  set(CPACK_DEBIAN_LIBFTDI_PACKAGE_NAME kalvane-libftdi)
  set(CPACK_DEBIAN_LIBFTDI_DESCRIPTION
      "D2XX and chip-ID libraries for Kalvane built on libftdi1
These libraries take the place of FTDI's libftd2xx.so and libftchipid.so
for Kalvane, so that a line programs FT232R chips with Debian's libftdi1
alone. They live in /usr/lib/kalvane-libftdi, off the library search path:
start kalvane with that folder on LD_LIBRARY_PATH.")
endif()

include(CPack)
