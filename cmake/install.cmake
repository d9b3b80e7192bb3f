# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts under a prefix, and the library's ABI version.
#
#   include/qzoutput/output_api.h       the one public header
#   lib/libqzoutput.so.1.0.1            SONAME libqzoutput.so.1, with the
#   lib/libqzoutput.so.1, .so           two links
#   lib/cmake/qzoutput/                 find_package(qzoutput): qzoutput::qzoutput
#   lib/pkgconfig/qzoutput.pc           pkg-config --cflags --libs qzoutput
#   bin/qzout                           the host tools
#   sbin/qzprinter                      the printer application (with PAPPL)
#   lib/systemd/system/qzprinter.service  its service (QZ_SYSTEMD_UNIT_DIR)
#   lib/sysusers.d/qzprinter.conf       the service's user qzprinter
#   lib/tmpfiles.d/qzprinter.conf       its spool /var/spool/qzprinter
#   share/man/man1/qzout.1, man3/qzoutput.3, man8/qzprinter.8
#   share/bash-completion/completions/qzout, qzprinter
#
# lib is CMAKE_INSTALL_LIBDIR: lib/<multiarch> when configured for /usr on
# Debian. Every file belongs to one component, and each component is one
# Debian package (debian/rules installs them one by one): runtime
# (libqzoutput1: the library itself), dev (libqzoutput-dev: header, link,
# CMake and pkg-config files, qzoutput(3)), qzout (qzout: program,
# qzout(1)), cups (printer-driver-qzoutput), printerapp
# (qzoutput-printer-app). A file installed in no component fails the
# package build.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(qz_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(qz_man_dir ${PROJECT_SOURCE_DIR}/man)
set(qz_cmake_install_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qzoutput)

# The ABI version: hosts link against libqzoutput.so.1, the major version,
# which changes only when an entry point or record changes incompatibly.
# The entry points themselves stay unversioned (the version script's one
# node is anonymous): a host that looks them up by name, with dlsym or
# GetProcAddress, finds the same symbols on every platform, and the SONAME
# alone tells incompatible libraries apart. The DLL keeps its name
# qzoutput.dll (its module-definition file says so).
if(NOT WIN32)
  set_target_properties(qzoutput PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
target_include_directories(qzoutput_headers INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(qzoutput_headers PROPERTIES EXPORT_NAME headers)

# The library, and the header target it carries in its link interface.
install(TARGETS qzoutput qzoutput_headers EXPORT qzoutputTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/qzoutput/output_api.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qzoutput COMPONENT dev)

# find_package(qzoutput 1.0 CONFIG): any 1.x satisfies a request for 1.y
# with y not above x.
install(EXPORT qzoutputTargets NAMESPACE qzoutput::
  DESTINATION ${qz_cmake_install_dir} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qzoutputConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/qzoutputConfig.cmake
  INSTALL_DESTINATION ${qz_cmake_install_dir}
  NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/qzoutputConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/qzoutputConfig.cmake
  ${PROJECT_BINARY_DIR}/package/qzoutputConfigVersion.cmake
  DESTINATION ${qz_cmake_install_dir} COMPONENT dev)

# qzoutput.pc names the prefix the files are installed under, which
# `cmake --install --prefix` may choose after configuring: the file is
# written at install time, then installed.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(qz_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
  set(qz_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(qz_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(qz_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(QZ_PC_PREFIX "@QZ_PC_PREFIX@")  # kept for the install-time pass
configure_file(${PROJECT_SOURCE_DIR}/cmake/qzoutput.pc.in ${PROJECT_BINARY_DIR}/package/qzoutput.pc.in @ONLY)
install(CODE "
  set(QZ_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/package/qzoutput.pc.in\" \"${PROJECT_BINARY_DIR}/package/qzoutput.pc\" @ONLY)
  " COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/package/qzoutput.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# qzout. Installed under a prefix of its own it finds the library there;
# in a system directory it needs no search path.
if(TARGET qzout)
  list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" qz_libdir_is_system)
  if(qz_libdir_is_system EQUAL -1)
    file(RELATIVE_PATH qz_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(qzout PROPERTIES INSTALL_RPATH "$ORIGIN/${qz_bin_to_lib}")
  endif()
  install(TARGETS qzout RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT qzout)
endif()

# The CUPS raster filter and its PPD are installed beside their targets in
# tools/CMakeLists.txt, in the component cups (the Debian package
# printer-driver-qzoutput), as are the printer application qzprinter and
# its systemd unit, in the component printerapp (qzoutput-printer-app);
# their man pages below.

# Man pages from man/ (the Debian packaging compresses them).
function(qz_install_man_page page section component)
  install(FILES ${qz_man_dir}/${page}.${section} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT ${component})
endfunction()

qz_install_man_page(qzoutput 3 dev)
if(TARGET qzout)
  qz_install_man_page(qzout 1 qzout)
endif()
if(TARGET rastertoqz)
  qz_install_man_page(rastertoqz 8 cups)
endif()
if(TARGET qzprinter)
  qz_install_man_page(qzprinter 8 printerapp)
endif()

# bash completion, beside each program's man page.
set(qz_completion_dir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(TARGET qzout)
  install(FILES ${qz_packaging_dir}/bash-completion/qzout DESTINATION ${qz_completion_dir} COMPONENT qzout)
endif()
if(TARGET qzprinter)
  install(FILES ${qz_packaging_dir}/bash-completion/qzprinter DESTINATION ${qz_completion_dir} COMPONENT printerapp)
endif()
