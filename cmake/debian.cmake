# SPDX-License-Identifier: MIT
# The Debian packages, as Debian lays them out: libcorvasa1 (the shared
# library, Multi-Arch: same, with shlibs and symbols files and the ldconfig
# trigger), libcorvasa-dev (Multi-Arch: same) and corvasa-tools.  Each has
# its copyright file and the changelog in /usr/share/doc/<package>.
set(runtime_package libcorvasa${PROJECT_VERSION_MAJOR})
set(debian_dir ${PROJECT_BINARY_DIR}/debian)
# The oldest version with this ABI: hosts built now run with it.
set(abi_since 1.0.0)

# Machine-readable copyright, the licence text taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${licence}")
set(copyright_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\nCopyright[^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${debian_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Corvasa
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${copyright_holder}
License: Expat
Comment: SPDX-License-Identifier: MIT

License: Expat
 ${licence}
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

corvasa_debian_changelog(corvasa "${CPACK_PACKAGE_CONTACT}" ${debian_dir}/changelog)
execute_process(COMMAND ${GZIP_EXECUTABLE} -9nc INPUT_FILE ${debian_dir}/changelog OUTPUT_FILE ${debian_dir}/changelog.gz
  COMMAND_ERROR_IS_FATAL ANY)

# The library's control files.  The symbols file lists every name of the
# version script with the version node; the trigger runs ldconfig once per
# dpkg run instead of maintainer scripts.
file(STRINGS ${PROJECT_BINARY_DIR}/src/corvasa.map map_lines)
list(GET map_lines 0 node)
string(REGEX REPLACE " .*" "" node "${node}")
set(symbols "libcorvasa.so.${PROJECT_VERSION_MAJOR} ${runtime_package} #MINVER#\n* Build-Depends-Package: libcorvasa-dev\n")
string(APPEND symbols " ${node}@${node} ${abi_since}\n")
foreach(line IN LISTS map_lines)
  if(line MATCHES "^ +(Opt[A-Za-z0-9]+);")
    string(APPEND symbols " ${CMAKE_MATCH_1}@${node} ${abi_since}\n")
  endif()
endforeach()
file(WRITE ${debian_dir}/symbols "${symbols}")
file(WRITE ${debian_dir}/shlibs "libcorvasa ${PROJECT_VERSION_MAJOR} ${runtime_package} (>= ${abi_since})\n")
file(WRITE ${debian_dir}/triggers "activate-noawait ldconfig\n")

foreach(component runtime dev tools)
  set(package ${runtime_package})
  if(component STREQUAL "dev")
    set(package libcorvasa-dev)
  elseif(component STREQUAL "tools")
    set(package corvasa-tools)
  endif()
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
  # Installed only into the packages, not by a plain cmake --install.
  install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET corvasa-eval)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
else()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
set(CPACK_DEBIAN_PACKAGE_SOURCE corvasa)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each package's summary is the first line of its description; CPack would
# put a shared summary in front of it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")

set(about "Corvasa is a small library of 35 elementary functions with a C ABI:
trigonometric, inverse trigonometric, hyperbolic and inverse hyperbolic
functions, exp, logarithms, power, a falling-product factorial, floor and
ceiling to a 32-bit integer, minimum and maximum.  Every function widens its
double arguments exactly into the x87 80-bit Extended format, evaluates in
the calling thread's rounding direction and precision, and rounds to double
once at the hand-over to its math runtime and once at the end.  The runtime
is the library's own, correctly rounded in every rounding direction, so the
results are the same bits on every target.
")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${debian_dir}/shlibs ${debian_dir}/symbols ${debian_dir}/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "elementary functions in the x87 Extended format
${about}
This package contains the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${runtime_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "elementary functions in the x87 Extended format - development files
${about}
This package contains the header corvasa.h, the CMake package
(find_package(Corvasa), target Corvasa::corvasa) and the pkg-config file.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION math)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${runtime_package} (>= ${abi_since})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line evaluator for the Corvasa functions
${about}
This package contains corvasa-eval, which calls a function in a chosen
precision and rounding direction and prints the result, its bits and the
floating-point status flags the call raised, for one call, a batch of calls
read from standard input (as text, CSV or JSON), or a table.")

# dpkg-shlibdeps reads corvasa-eval's dependency on the library from the
# build tree, whose path only the build knows.
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake
  CONTENT "set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS \"$<TARGET_FILE_DIR:corvasa>\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

# Multi-Arch fields, and no maintainer scripts (see deb_repack.cmake).
set(CPACK_CORVASA_MULTIARCH_SAME ${runtime_package} libcorvasa-dev)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_repack.cmake)
