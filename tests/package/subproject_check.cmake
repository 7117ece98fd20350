# SPDX-License-Identifier: MIT
# Corvasa as a static subproject: the plugin that links the archive exports
# nothing of Corvasa's (hidden visibility), the program runs, and installing
# the parent project installs nothing of Corvasa (CORVASA_INSTALL is off in
# a subproject).
#   cmake -DSOURCE=<corvasa source> -DPROJECT=<subproject test project> -DWORK=<scratch dir>
#         -DNM=<nm> -P subproject_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} -S ${PROJECT} -B ${WORK}/build -DCORVASA_SOURCE=${SOURCE} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK}/build --parallel 2)
file(GLOB archive ${WORK}/build/corvasa/src/libcorvasa.a)
if(NOT archive)
  message(FATAL_ERROR "Corvasa was not built as a static archive")
endif()

run(${NM} --dynamic --defined-only --extern-only ${WORK}/build/libplugin.so)
string(REGEX MATCHALL "[^\n]+" symbols "${last_output}")
list(TRANSFORM symbols REPLACE "^.* " "")
if(NOT symbols STREQUAL "plugin_arcsec")
  message(FATAL_ERROR "the plugin exports [${symbols}], not only plugin_arcsec")
endif()
run(${WORK}/build/program)
message(STATUS "${last_output}")

run(${CMAKE_COMMAND} --install ${WORK}/build --prefix ${WORK}/prefix)
file(GLOB_RECURSE installed RELATIVE ${WORK}/prefix ${WORK}/prefix/*)
list(SORT installed)
if(NOT installed MATCHES "^bin/program;lib[^;]*/libplugin.so$")
  message(FATAL_ERROR "installed [${installed}], not only the program and the plugin")
endif()
message(STATUS "installed: ${installed}")
