# SPDX-License-Identifier: MIT
# CHANGELOG.md (Keep a Changelog form) read by the build: the release date of
# a version.
set(CORVASA_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVASA_CHANGELOG})

# The date (YYYY-MM-DD) of the section "## [version] - date".
function(corvasa_release_date version out)
  file(READ ${CORVASA_CHANGELOG} text)
  string(REPLACE "." "\\." version_regex "${version}")
  if(NOT text MATCHES "\n## \\[${version_regex}\\] - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])")
    message(FATAL_ERROR "CHANGELOG.md has no section \"## [${version}] - YYYY-MM-DD\"")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
