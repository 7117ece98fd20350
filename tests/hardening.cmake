# SPDX-License-Identifier: MIT
# hardening.binaries: the hardening of every binary this build makes
# (cmake/hardening.cmake), read back from the built files.  The binaries are
# listed once every directory is configured, so that a program added
# anywhere is checked too.  Not under sanitizers, which the hardening leaves
# alone.
if(CORVASA_SANITIZE)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# ROLE:TYPE:FILE for every executable and shared library built by default
# in dir and below.
function(corvasa_binaries_in dir out)
  set(binaries)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" OR excluded)
      continue()
    endif()
    get_target_property(program ${target} CORVASA_HARDENED_PROGRAM)
    if(target STREQUAL "corvasa")
      set(role library)
    elseif(program)
      set(role program)
    else()
      set(role other)
    endif()
    list(APPEND binaries "${role}:${type}:$<TARGET_FILE:${target}>")
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    corvasa_binaries_in(${subdirectory} below)
    list(APPEND binaries ${below})
  endforeach()
  set(${out} ${binaries} PARENT_SCOPE)
endfunction()

function(corvasa_add_hardening_test python script)
  corvasa_binaries_in(${PROJECT_SOURCE_DIR} binaries)
  if(WIN32)
    set(release $<$<CONFIG:Release,MinSizeRel>:--release>)
    set(readers pe ${CMAKE_OBJDUMP} ${CMAKE_NM} ${release})
  else()
    separate_arguments(c_flags UNIX_COMMAND "${CMAKE_C_FLAGS}")
    set(readers elf ${CMAKE_READELF} ${CMAKE_C_COMPILER} ${c_flags})
  endif()
  add_test(NAME hardening.binaries
    COMMAND ${python} ${script} ${readers} -- ${binaries})
endfunction()
# A deferred call's arguments are expanded when it runs: these are expanded now.
cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL corvasa_add_hardening_test
  [[${Python3_EXECUTABLE}]] [[${CMAKE_CURRENT_LIST_DIR}/hardening_check.py]])")
