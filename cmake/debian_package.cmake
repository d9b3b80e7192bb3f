# SPDX-License-Identifier: Apache-2.0
# Debian packages, one per install component, built by `cpack -G DEB` in a
# tree configured for /usr with QZ_PACKAGE_DEB=ON (the deb preset):
#
#   libqzoutput1      runtime   the shared library; its shlibs file makes
#                               programs linked with it depend on it
#   libqzoutput-dev   dev       header, link, CMake and pkg-config files,
#                               qzoutput(3)
#   qzout             qzout     the host tools, qzout(1)
#   printer-driver-qzoutput
#                     cups      the CUPS raster filter rastertoqz, its PPD,
#                               rastertoqz(8)
#   qzoutput-printer-app
#                     printerapp  the printer application qzprinter (PAPPL),
#                               qzprinter.service, qzprinter(8)
#
# Dependencies on other packages come from dpkg-shlibdeps; the packages of
# this build depend on each other at the same version. Every package has
# usr/share/doc/<package>/copyright and changelog.Debian.gz.
set(QZ_PACKAGE_CONTACT "qzoutput maintainers <maintainers@qzoutput.invalid>" CACHE STRING
  "Maintainer named in the Debian packages")
set(QZ_DEB_RELEASE 1 CACHE STRING "Debian revision of the packages")
set(QZ_DEB_VERSION ${PROJECT_VERSION}-${QZ_DEB_RELEASE})

# The changelog's one entry is dated by SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP QZ_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${qz_packaging_dir}/deb/changelog.in ${PROJECT_BINARY_DIR}/package/deb/changelog.Debian @ONLY)
qz_add_gzip(${PROJECT_BINARY_DIR}/package/deb/changelog.Debian
  ${PROJECT_BINARY_DIR}/package/deb/gz/changelog.Debian.gz qz_deb_changelog)

# qz_deb_package(component package section summary description): the
# Debian package of one install component, with its copyright and changelog.
function(qz_deb_package component package section summary description)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${summary}\n${description}" PARENT_SCOPE)
  install(FILES ${qz_packaging_dir}/deb/copyright ${PROJECT_BINARY_DIR}/package/deb/gz/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()

qz_deb_package(runtime libqzoutput1 libs
  "printer-command output module of an inkjet printer driver"
  "A shared library with ten C entry points: the host opens a job, sets it up
from a settings record, hands each page over one raster line per call and
forwards the chunks of printer commands it gets back. The library trims,
packs and run-length compresses the lines, gathers them into bands and
writes the printer's raster commands.")
qz_deb_package(dev libqzoutput-dev libdevel
  "printer-command output module of an inkjet printer driver (development files)"
  "The header <qzoutput/output_api.h>, the link to the shared library, the
CMake package (find_package(qzoutput), target qzoutput::qzoutput), the
pkg-config file qzoutput.pc and the man page qzoutput(3).")
qz_deb_package(qzout qzout utils
  "print documents and pictures into printer streams and check such streams"
  "qzout print renders PDF and PostScript documents (through Ghostscript),
PNG and netpbm pictures, or a built-in test page, into the printer's
command stream through the qzoutput library. qzout inspect checks such a
stream, lists its commands and renders it back into pictures.")
qz_deb_package(cups printer-driver-qzoutput text
  "CUPS driver for printers of the qzoutput command stream"
  "The CUPS raster filter rastertoqz and its PPD: a CUPS queue with this
PPD prints PDF and other documents through the qzoutput library.")
set(CPACK_COMPONENTS_ALL runtime dev qzout cups)
if(TARGET qzprinter)
  qz_deb_package(printerapp qzoutput-printer-app net
    "driverless IPP Everywhere printer application for the qzoutput printers"
    "qzprinter makes the printer appear as an IPP Everywhere printer: CUPS
(lpadmin -m everywhere), phones and other systems print PWG raster, JPEG,
PNG, PDF and PostScript to it without a driver, through the qzoutput
library. With the systemd unit qzprinter.service and qzprinter(8).")
  list(APPEND CPACK_COMPONENTS_ALL printerapp)
  set(CPACK_COMPONENT_PRINTERAPP_DEPENDS runtime)
  set(CPACK_DEBIAN_PRINTERAPP_PACKAGE_RECOMMENDS ghostscript)
endif()
set(CPACK_COMPONENT_CUPS_DEPENDS runtime)
# Documents go through Ghostscript; a queue's PDF through the CUPS filters.
set(CPACK_DEBIAN_QZOUT_PACKAGE_RECOMMENDS ghostscript)
set(CPACK_DEBIAN_CUPS_PACKAGE_RECOMMENDS "cups-filters, ghostscript")
set(CPACK_DEBIAN_CUPS_PACKAGE_ENHANCES cups)
# The loader's cache is refreshed by dpkg's ldconfig trigger (CPack adds an
# ldconfig call to the library's maintainer scripts as well).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${qz_packaging_dir}/deb/triggers)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_QZOUT_DEPENDS runtime)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qzoutput)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QZ_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QZ_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# qzout links libqzoutput.so.1, which is in no installed package yet:
# dpkg-shlibdeps finds it in the build tree and leaves it to the component
# dependency above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
