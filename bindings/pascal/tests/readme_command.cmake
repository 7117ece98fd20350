# SPDX-License-Identifier: MIT
# The README's Free Pascal command, run as an ordinary user: against the
# installed package (-DWHERE=package, the unit in /usr/share/corvasa/pascal)
# or in a clone (-DWHERE=clone, the unit in <clone>/bindings/pascal).  The
# unit's folder and the library are copied to a folder the user cannot write
# (CI runs as root: the command then runs as the unprivileged uid 65534, with
# a HOME of its own).  The host must build and run, and nothing may be
# written beside Corvasa.pas.
#   cmake -DREADME=<README.md> -DWHERE=package|clone -DUNIT=<folder of Corvasa.pas>
#         -DLIBRARY_DIR=<folder of libcorvasa.so.1> -DHOST=<host .pas> -P readme_command.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../../tests/package/run.cmake)

# The command as the README gives it, in backquotes.
file(READ ${README} readme)
string(REGEX REPLACE "[ \n]+" " " readme "${readme}")
if(WHERE STREQUAL "package")
  set(pattern "`(fpc [^`]*-Fu/usr/share/corvasa/pascal [^`]*host\\.pas)`")
else()
  set(pattern "`(fpc [^`]*-Fu<clone>/bindings/pascal [^`]*host\\.pas)`")
endif()
if(NOT readme MATCHES "${pattern}")
  message(FATAL_ERROR "README.md gives no Free Pascal command for the ${WHERE} (${pattern})")
endif()
set(command "${CMAKE_MATCH_1}")

# A folder everyone can enter, outside the build tree (whose parents may be
# private to root).
run(mktemp -d /tmp/corvasa-pascal.XXXXXX)
string(STRIP "${last_output}" stage)
file(CHMOD ${stage} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
if(WHERE STREQUAL "package")
  set(unit ${stage}/usr/share/corvasa/pascal)
  string(REPLACE "/usr/share/corvasa/pascal" "${unit}" command "${command}")
  # The library is not in the system's /usr.
  string(APPEND command " -Fl${stage}/lib")
else()
  set(unit ${stage}/clone/bindings/pascal)
  string(REPLACE "<clone>" "${stage}/clone" command "${command}")
  string(REPLACE "<folder of libcorvasa.so.1>" "${stage}/lib" command "${command}")
endif()
file(MAKE_DIRECTORY ${unit} ${stage}/lib ${stage}/work ${stage}/home)
file(COPY ${UNIT}/Corvasa.pas DESTINATION ${unit})
file(GLOB libraries ${LIBRARY_DIR}/libcorvasa.so*)
file(COPY ${libraries} DESTINATION ${stage}/lib)
file(COPY_FILE ${HOST} ${stage}/work/host.pas)
# Read-only for everyone (root aside, which the command does not run as).
file(GLOB read_only ${stage}/lib ${stage}/clone ${stage}/usr)
run(chmod -R a+rX,a-w ${read_only})
run(id -u)
string(STRIP "${last_output}" uid)
set(as_user)
if(uid EQUAL 0)
  run(chown -R 65534:65534 ${stage}/work ${stage}/home)
  set(as_user setpriv --reuid=65534 --regid=65534 --clear-groups)
endif()

list(JOIN as_user " " switch)
message(STATUS "as uid ${uid} ${switch}: ${command}")
execute_process(COMMAND ${as_user} env HOME=${stage}/home sh -c "cd '${stage}/work' && ${command}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB beside_the_unit RELATIVE ${unit} ${unit}/*)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${stage}/lib ${stage}/work/host
  RESULT_VARIABLE host_rc OUTPUT_VARIABLE host_out ERROR_VARIABLE host_err)
file(GLOB built RELATIVE ${stage}/work ${stage}/work/*)
run(chmod -R u+w ${stage})
file(REMOVE_RECURSE ${stage})

if(rc)
  message(FATAL_ERROR "${command}\nfailed (${rc}):\n${out}${err}")
endif()
if(NOT beside_the_unit STREQUAL "Corvasa.pas")
  message(FATAL_ERROR "the command wrote beside Corvasa.pas: ${beside_the_unit}")
endif()
if(host_rc)
  message(FATAL_ERROR "the host built by the command failed (${host_rc}):\n${host_out}${host_err}")
endif()
message(STATUS "built ${built}; the host ran:\n${host_out}")
