# SPDX-License-Identifier: MIT
# debian/changelog read by the build: its newest entry must be well formed
# and name the version of project(VERSION), the one version of the package.
# The source package is native, so the Debian version is that version itself.
#   include(debian_changelog.cmake)
#   corvasa_check_debian_changelog(<changelog> <version>)
# or as a script: cmake -DCHANGELOG=<file> -DVERSION=<version> -P debian_changelog.cmake

# Stops with a message naming the file unless its newest entry is
#   corvasa (<version>) <distribution>; urgency=<urgency>
#   <blank line, change lines starting "  ", blank line>
#    -- Name <address>  Day, DD Mon YYYY HH:MM:SS +ZZZZ
function(corvasa_check_debian_changelog changelog version)
  if(NOT EXISTS ${changelog})
    message(FATAL_ERROR "${changelog} is missing")
  endif()
  file(READ ${changelog} text)
  set(heading "^corvasa \\(([^) \n]+)\\) [a-z][a-z0-9-]*( [a-z][a-z0-9-]*)*; urgency=(low|medium|high|emergency|critical)\n")
  if(NOT text MATCHES "${heading}")
    string(FIND "${text}\n" "\n" end)
    string(SUBSTRING "${text}" 0 ${end} first)
    message(FATAL_ERROR "${changelog}: the first line, '${first}', is not "
      "'corvasa (<version>) <distribution>; urgency=<urgency>'")
  endif()
  set(entry_version "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "${heading}" "" rest "${text}")
  string(REGEX MATCH "^(\n(  [^\n]*\n|\n)*)" changes "${rest}")
  string(LENGTH "${changes}" length)
  string(SUBSTRING "${rest}" ${length} -1 rest)
  set(day "(Mon|Tue|Wed|Thu|Fri|Sat|Sun)")
  set(month "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)")
  set(trailer "^ -- [^<\n]+ <[^>@\n]+@[^>\n]+>  ${day}, [0-9]?[0-9] ${month} [0-9][0-9][0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9][0-9][0-9][0-9]\n")
  if(NOT changes MATCHES "  \\* " OR NOT rest MATCHES "${trailer}")
    message(FATAL_ERROR "${changelog}: the entry for ${entry_version} is not a list of changes "
      "('  * ...') followed by the line ' -- Name <address>  Day, DD Mon YYYY HH:MM:SS +ZZZZ'")
  endif()
  if(NOT entry_version STREQUAL version)
    message(FATAL_ERROR "${changelog}: the newest entry is for version ${entry_version}, but the project's "
      "version (project(VERSION) in CMakeLists.txt) is ${version}: give both the same version "
      "(e.g. dch --newversion ${version})")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  corvasa_check_debian_changelog(${CHANGELOG} ${VERSION})
endif()
