# Debian packages from this build (scripts/package.sh): velnor (the window with its desktop
# integration), velnor-check (the checker; no Qt among its dependencies) and velnor-data
# (templates, catalogues and the example; one for every architecture).
include(GNUInstallDirs)

set(VELNOR_PACKAGE_MAINTAINER "Velnor developers <packages@velnor.cz>"
    CACHE STRING "Maintainer named in the packages")
# SOURCE_DATE_EPOCH (the last commit, set by scripts/package.sh) makes the dates reproducible.
string(TIMESTAMP VELNOR_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VELNOR_RELEASE_YEAR "%Y" UTC)
string(TIMESTAMP VELNOR_RELEASE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(_pkgout ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/metainfo/cz.velnor.Velnor.metainfo.xml.in
               ${_pkgout}/cz.velnor.Velnor.metainfo.xml @ONLY)
install(FILES ${_pkgout}/cz.velnor.Velnor.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT velnor)

if(NOT VELNOR_PACKAGE)
  return()
endif()

# Packaged programs resolve every symbol at start, so the relocation tables can be read-only.
# Only the programs' links take it: every compile stays that of the test build, so the package
# build is served from the compiler cache.
foreach(_program velnor velnor-check)
  if(TARGET ${_program})
    target_link_options(${_program} PRIVATE -Wl,-z,relro,-z,now)
  endif()
endforeach()

# Read at run time: a packaged program leaves updating to the package manager.
file(WRITE ${_pkgout}/packaged "deb")
install(FILES ${_pkgout}/packaged DESTINATION share/velnor/templates COMPONENT data)

find_program(GZIP gzip REQUIRED)
foreach(_component velnor check data)
  set(VELNOR_PACKAGE_NAME velnor-${_component})
  if(_component STREQUAL "velnor")
    set(VELNOR_PACKAGE_NAME velnor)
  endif()
  set(_doc ${_pkgout}/doc/${VELNOR_PACKAGE_NAME})
  configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${_doc}/copyright @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${_doc}/changelog @ONLY)
  execute_process(COMMAND ${GZIP} -9nf ${_doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${_doc}/copyright ${_doc}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VELNOR_PACKAGE_NAME} COMPONENT ${_component})
endforeach()
foreach(_page velnor velnor-check velnor-thumbnailer)
  execute_process(COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/${_page}.1
                  OUTPUT_FILE ${_pkgout}/${_page}.1.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${_pkgout}/velnor.1.gz ${_pkgout}/velnor-thumbnailer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT velnor)
install(FILES ${_pkgout}/velnor-check.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT check)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velnor)
set(CPACK_PACKAGE_VENDOR "Velnor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELNOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/dist)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL velnor check data)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.velnor.cz/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(_data "velnor-data (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_VELNOR_PACKAGE_NAME velnor)
set(CPACK_DEBIAN_VELNOR_PACKAGE_SECTION text)
# What dpkg-shlibdeps cannot see: the browser engine's helper process and its resources, the
# TIFF image plugin, and libcurl, which the program loads itself for revocation lists.
set(CPACK_DEBIAN_VELNOR_PACKAGE_DEPENDS
    "${_data}, libqt6webenginecore6-bin, libqt6webengine6-data, qt6-image-formats-plugins, libcurl4")
set(CPACK_DEBIAN_VELNOR_PACKAGE_RECOMMENDS "velnor-check, qt6-qpa-plugins, fonts-dejavu-core")
set(CPACK_COMPONENT_VELNOR_DESCRIPTION "viewer of ISDOC electronic invoices
Velnor shows ISDOC invoices (.isdoc) and archives (.isdocx) as readable
invoices next to their XML source, checks them against the schema and
business rules of their version, verifies their electronic signatures and
lists, checks and previews their attachments.")

set(CPACK_DEBIAN_CHECK_PACKAGE_NAME velnor-check)
set(CPACK_DEBIAN_CHECK_PACKAGE_SECTION text)
set(CPACK_DEBIAN_CHECK_PACKAGE_DEPENDS "${_data}, libcurl4")
set(CPACK_COMPONENT_CHECK_DESCRIPTION "command-line checker of ISDOC electronic invoices
velnor-check runs the check of the Velnor viewer without a window: version,
schema and business rules, signatures with revocation lists and the
attachments of archives. It reads lists of files, reports as text, JSON,
JSON lines, CSV or JUnit XML and checks several documents at once.")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME velnor-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_DATA_DESCRIPTION "data files of Velnor and velnor-check
Schemas, business rules, view templates, message catalogues and an example
invoice shared by the Velnor viewer and velnor-check.")

include(CPack)
