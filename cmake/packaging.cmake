# SPDX-License-Identifier: MIT
# Installation, in components: runtime (the shared library), dev (headers,
# the .so link or the import libraries, the CMake package, the pkg-config
# file, the manual pages), tools (corvasa-eval and its manual page) and doc
# (licence, changelog, readme).  The Debian packages (debian/) take one
# component each; CPack makes the .zip on Windows.
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
corvasa_release_date(${PROJECT_VERSION} CORVASA_RELEASE_DATE)
# The Debian packages take their version from debian/changelog.
include(${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake)
corvasa_check_debian_changelog(${PROJECT_SOURCE_DIR}/debian/changelog ${PROJECT_VERSION})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog)

install(TARGETS corvasa EXPORT CorvasaTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/corvasa.h ${PROJECT_SOURCE_DIR}/include/corvasa_env.h
  ${PROJECT_BINARY_DIR}/include/corvasa_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# The path from folder from to folder to, both under the install prefix, or
# to itself if it is absolute.
function(corvasa_relative from to out)
  if(IS_ABSOLUTE "${to}")
    set(${out} "${to}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH rel /prefix/${from} /prefix/${to})
    string(REGEX REPLACE "/$" "" rel "${rel}")
    set(${out} "${rel}" PARENT_SCOPE)
  endif()
endfunction()

if(TARGET corvasa-eval)
  install(TARGETS corvasa-eval RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  if(NOT WIN32)
    # Found from the program's own folder under any prefix; in /usr the
    # library is on the loader's default path and the program has no RPATH.
    corvasa_relative(${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} rpath)
    if(NOT IS_ABSOLUTE "${rpath}")
      set(rpath "$ORIGIN/${rpath}")
    endif()
    set_target_properties(corvasa-eval PROPERTIES INSTALL_RPATH "${rpath}")
    install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}/usr/${CMAKE_INSTALL_BINDIR}/corvasa-eval\")
    endif()" COMPONENT tools)

    configure_file(${PROJECT_SOURCE_DIR}/apps/corvasa-eval/corvasa-eval.1.in ${PROJECT_BINARY_DIR}/man/corvasa-eval.1 @ONLY)
    find_program(GZIP_EXECUTABLE gzip REQUIRED)
    execute_process(COMMAND ${GZIP_EXECUTABLE} -9nc INPUT_FILE ${PROJECT_BINARY_DIR}/man/corvasa-eval.1
      OUTPUT_FILE ${PROJECT_BINARY_DIR}/man/corvasa-eval.1.gz COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${PROJECT_BINARY_DIR}/man/corvasa-eval.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endif()
endif()

if(NOT WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/manpages.cmake)
endif()

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Corvasa)
install(EXPORT CorvasaTargets NAMESPACE Corvasa:: DESTINATION ${config_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CorvasaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CorvasaConfig.cmake INSTALL_DESTINATION ${config_dir})
# The version file also refuses a package built for another pointer size.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvasaConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CorvasaConfig.cmake ${PROJECT_BINARY_DIR}/CorvasaConfigVersion.cmake
  DESTINATION ${config_dir} COMPONENT dev)

# pkg-config.  Installed in /usr, the file has absolute paths, which
# pkg-config recognises as system directories and leaves out of the flags;
# elsewhere the paths are relative to the file, so that the tree can move.
get_target_property(corvasa_type corvasa TYPE)
set(pc_library corvasa)
set(pc_cflags "")
set(pc_private "")
if(WIN32)
  set(pc_library Corvasa)  # libCorvasa.dll.a
elseif(corvasa_type STREQUAL "STATIC_LIBRARY")
  set(pc_cflags " -DCORVASA_STATIC")
endif()
# A static library built on the platform's math needs it linked too.
if(NOT WIN32 AND CORVASA_MATH_RUNTIME STREQUAL "platform")
  set(pc_private "Libs.private: -lm\n")
endif()
corvasa_relative(${CMAKE_INSTALL_LIBDIR}/pkgconfig "" pc_up)
foreach(variant relocatable usr)
  if(variant STREQUAL "usr")
    set(pc_prefix /usr)
  else()
    set(pc_prefix "\${pcfiledir}/${pc_up}")
  endif()
  foreach(kind lib include)
    string(TOUPPER ${kind} KIND)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${KIND}DIR}")
      set(pc_${kind}dir "${CMAKE_INSTALL_${KIND}DIR}")
    else()
      set(pc_${kind}dir "\${prefix}/${CMAKE_INSTALL_${KIND}DIR}")
    endif()
  endforeach()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/corvasa.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${variant}/corvasa.pc @ONLY)
endforeach()
set(pc_destination "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(NOT IS_ABSOLUTE "${pc_destination}")
  set(pc_destination "\${CMAKE_INSTALL_PREFIX}/${pc_destination}")
endif()
install(CODE "set(pc ${PROJECT_BINARY_DIR}/pkgconfig/relocatable/corvasa.pc)
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(pc ${PROJECT_BINARY_DIR}/pkgconfig/usr/corvasa.pc)
  endif()
  file(INSTALL DESTINATION \"${pc_destination}\" TYPE FILE FILES \${pc})" COMPONENT dev)

if(WIN32)
  # For MSVC hosts: the .def file and an import library made from it.
  # dlltool writes the output name it is given into the member names: made
  # in its folder under a relative name, the library holds no build path.
  set(msvc_implib ${PROJECT_BINARY_DIR}/Corvasa.lib)
  set(exports_def ${PROJECT_SOURCE_DIR}/src/boundary/exports.def)
  add_custom_command(OUTPUT ${msvc_implib}
    COMMAND ${CMAKE_DLLTOOL} -d ${exports_def} -D Corvasa.dll -l Corvasa.lib
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DEPENDS ${exports_def})
  add_custom_target(msvc_import_library ALL DEPENDS ${msvc_implib})
  install(FILES ${msvc_implib} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(FILES ${exports_def} DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME Corvasa.def COMPONENT dev)

  # The zip's top folder: licence, changelog and a readme, with Windows line ends.
  foreach(pair LICENSE:LICENSE.txt CHANGELOG.md:CHANGELOG.md)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(READ ${PROJECT_SOURCE_DIR}/${from} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${PROJECT_BINARY_DIR}/zip/${to} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${from})
  endforeach()
  # The readme's words for the architecture, and what is particular to it.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(windows_title "64-bit Windows (x64)")
    set(windows_bits 64)
    set(windows_msvc_prompt x64)
    set(windows_architecture_text ${CMAKE_CURRENT_LIST_DIR}/README-windows-x64.txt)
  else()
    set(windows_title "32-bit Windows")
    set(windows_bits 32)
    set(windows_msvc_prompt x86)
    set(windows_architecture_text ${CMAKE_CURRENT_LIST_DIR}/README-windows-x86.txt)
  endif()
  set(windows_triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
  file(READ ${windows_architecture_text} windows_architecture)
  string(REGEX REPLACE "^SPDX[^\n]*\n\n" "" windows_architecture "${windows_architecture}")
  string(REGEX REPLACE "\n$" "" windows_architecture "${windows_architecture}")
  string(REPLACE "\n" "\r\n" windows_architecture "${windows_architecture}")  # NEWLINE_STYLE sees the template's lines only
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${windows_architecture_text})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt.in ${PROJECT_BINARY_DIR}/zip/README.txt @ONLY
    NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/zip/LICENSE.txt ${PROJECT_BINARY_DIR}/zip/CHANGELOG.md
    ${PROJECT_BINARY_DIR}/zip/README.txt DESTINATION . COMPONENT doc)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/corvasa COMPONENT doc)
endif()

set(CPACK_PACKAGE_NAME corvasa)
set(CPACK_PACKAGE_VENDOR "The Corvasa authors")
set(CPACK_PACKAGE_CONTACT "The Corvasa authors <corvasa@users.noreply.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # -win32 or -win64
  set(CPACK_PACKAGE_FILE_NAME corvasa-${PROJECT_VERSION}-win${windows_bits})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  # The Debian packages come from debian/ (dpkg-buildpackage).
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
