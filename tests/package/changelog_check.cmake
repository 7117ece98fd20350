# SPDX-License-Identifier: MIT
# The check of debian/changelog against the project's version: a well-formed
# newest entry for the version passes; a malformed one, or one for another
# version, stops the configuration with a message that says what is wrong.
#   cmake -DCHECK=<debian_changelog.cmake> -DWORK=<scratch dir> -P changelog_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
file(REMOVE_RECURSE ${WORK})
set(trailer " -- The Corvasa authors <corvasa@users.noreply.example>  Tue, 22 Dec 2026 12:00:00 +0000\n")
set(good "corvasa (2.3.4) unstable; urgency=medium\n\n  * A change.\n\n${trailer}")

set(n 0)
# The changelog text checked against the version must give the message ("" for none).
function(check name version text message)
  math(EXPR n "${n} + 1")
  set(n ${n} PARENT_SCOPE)
  file(WRITE ${WORK}/${n}/changelog "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${WORK}/${n}/changelog -DVERSION=${version} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(message STREQUAL "")
    expect("${rc}" "^0$" "${name}: ${err}")
  else()
    expect("${rc}" "^[1-9]" "${name}: accepted")
    expect("${err}" "${message}" "${name}")
  endif()
endfunction()

set(change "\n\n  * A change.\n\n")
check("well formed" 2.3.4 "${good}" "")
check("another version" 2.3.5 "${good}" "newest entry is for version 2\\.3\\.4, but the project's version .* is 2\\.3\\.5")
check("no version" 2.3.4 "corvasa 2.3.4 unstable; urgency=medium${change}${trailer}"
  "the first line, 'corvasa 2\\.3\\.4 unstable. urgency=medium', is not")
check("another source package" 2.3.4 "libfoo (2.3.4) unstable; urgency=medium${change}${trailer}" "the first line, 'libfoo")
check("no urgency" 2.3.4 "corvasa (2.3.4) unstable${change}${trailer}" "is not 'corvasa \\(<version>\\)")
check("no changes" 2.3.4 "corvasa (2.3.4) unstable; urgency=medium\n\n${trailer}" "the entry for 2\\.3\\.4 is not a list of changes")
check("no trailer" 2.3.4 "corvasa (2.3.4) unstable; urgency=medium${change}" "the entry for 2\\.3\\.4 is not a list of changes")
check("a bad date" 2.3.4
  "corvasa (2.3.4) unstable; urgency=medium${change} -- The Corvasa authors <corvasa@users.noreply.example>  22 Dec 2026\n"
  "followed by the line ' -- Name <address>")
check("empty" 2.3.4 "" "the first line, '', is not")
message(STATUS "${n} changelogs checked")
