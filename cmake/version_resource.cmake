# SPDX-License-Identifier: MIT
# corvasa_version_resource(target description): a VERSIONINFO resource for
# the target's Windows binary, compiled by the MinGW resource compiler, with
# the project version and the copyright line of LICENSE.
function(corvasa_version_resource target description)
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright \\(c\\) ")
  string(REGEX REPLACE "^Copyright \\(c\\) " "" rc_copyright "${copyright}")
  get_target_property(rc_name ${target} OUTPUT_NAME)
  if(NOT rc_name)
    set(rc_name ${target})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(rc_type VFT_APP)
    set(rc_file ${rc_name}.exe)
  else()
    set(rc_type VFT_DLL)
    set(rc_file ${rc_name}.dll)
  endif()
  set(rc_description "${description}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
endfunction()
