# Installation (header, library with its SONAME links, a CMake package and a
# pkg-config file; on Windows also the .def file and an MSVC import library)
# and CPack: a .deb on Linux, a .zip on Windows.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS corvasa EXPORT CorvasaTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/corvasa.h ${PROJECT_SOURCE_DIR}/include/corvasa_env.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET corvasa-eval)
  install(TARGETS corvasa-eval RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Corvasa)
install(EXPORT CorvasaTargets NAMESPACE Corvasa:: DESTINATION ${config_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CorvasaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CorvasaConfig.cmake INSTALL_DESTINATION ${config_dir})
# The version file also refuses a package built for another pointer size.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvasaConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CorvasaConfig.cmake ${PROJECT_BINARY_DIR}/CorvasaConfigVersion.cmake
  DESTINATION ${config_dir})

# pkg-config: paths relative to the .pc file, so an installed tree can move.
foreach(kind lib include)
  string(TOUPPER ${kind} KIND)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${KIND}DIR}")
    set(pc_${kind}dir "${CMAKE_INSTALL_${KIND}DIR}")
  else()
    set(pc_${kind}dir "\${prefix}/${CMAKE_INSTALL_${KIND}DIR}")
  endif()
endforeach()
file(RELATIVE_PATH pc_prefix_from_pcfiledir /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" pc_prefix_from_pcfiledir "${pc_prefix_from_pcfiledir}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/corvasa.pc.in ${PROJECT_BINARY_DIR}/corvasa.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/corvasa.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/corvasa)

if(WIN32)
  # For MSVC hosts: the .def file and an import library made from it.
  set(msvc_implib ${PROJECT_BINARY_DIR}/Corvasa.lib)
  add_custom_command(OUTPUT ${msvc_implib}
    COMMAND ${CMAKE_DLLTOOL} -d ${PROJECT_SOURCE_DIR}/src/boundary/exports.def -D Corvasa.dll -l ${msvc_implib}
    DEPENDS ${PROJECT_SOURCE_DIR}/src/boundary/exports.def)
  add_custom_target(msvc_import_library ALL DEPENDS ${msvc_implib})
  install(FILES ${msvc_implib} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/src/boundary/exports.def DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME Corvasa.def)
endif()

set(CPACK_PACKAGE_NAME corvasa)
set(CPACK_PACKAGE_VENDOR "The Corvasa developers")
set(CPACK_PACKAGE_CONTACT "The Corvasa developers <corvasa@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME corvasa-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.29)")
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
endif()
include(CPack)
