# SPDX-License-Identifier: MIT
# The library's manual pages, section 3, in the dev component: corvasa(3)
# for the library, a page for each exported name that points to it (a .so
# link: man OptSin shows corvasa(3)), and corvasa_env(3) for the environment
# helper.  Compressed as Debian installs them; not on Windows.
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# Writes <page>.gz, compressed without a name or time stamp (reproducible).
function(corvasa_compress page)
  execute_process(COMMAND ${GZIP_EXECUTABLE} -9nc INPUT_FILE ${page} OUTPUT_FILE ${page}.gz COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(man3 ${PROJECT_BINARY_DIR}/man/man3)
set(pages)
foreach(page corvasa corvasa_env)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.3.in ${man3}/${page}.3 @ONLY)
  list(APPEND pages ${man3}/${page}.3)
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/src/boundary/exports.def export_lines REGEX "^[ \t]+Opt[A-Za-z0-9]+ @[0-9]+")
foreach(line IN LISTS export_lines)
  string(REGEX MATCH "Opt[A-Za-z0-9]+" name "${line}")
  file(CONFIGURE OUTPUT ${man3}/${name}.3 CONTENT ".so man3/corvasa.3\n")
  list(APPEND pages ${man3}/${name}.3)
endforeach()
set(compressed)
foreach(page IN LISTS pages)
  corvasa_compress(${page})
  list(APPEND compressed ${page}.gz)
endforeach()
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
