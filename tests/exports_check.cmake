# SPDX-License-Identifier: MIT
# Reads the built shared library and checks its dynamic symbol table: exactly
# the 35 exports defined; undefined only the platform's math functions the
# library does not have its own of (and errno, which they set); needed libc
# alone (which it calls nothing of), and libm only for those; and the SONAME.
#   cmake -DLIB=... -DNM=... -DREADELF=... "-DBUILTIN=exp;log;..." -P exports_check.cmake
set(exports
  OptArcCos OptArcCosH OptArcCot OptArcCotH OptArcCsc OptArcCscH OptArcSec OptArcSecH
  OptArcSin OptArcSinH OptArcTan OptArcTanH OptCeil OptCos OptCosH OptCot OptCotH OptCsc
  OptCscH OptExp OptFact OptFloor OptLN OptLog10 OptMaxD OptMaxI OptMinD OptMinI OptPower
  OptSec OptSecH OptSin OptSinH OptTan OptTanH)
set(imports acos asin atan cos cosh exp log log10 pow sin sinh tan tanh)
if(BUILTIN)
  list(REMOVE_ITEM imports ${BUILTIN})
endif()
set(needed_libraries libc.so.6)
if(imports)
  list(APPEND imports __errno_location)
  list(APPEND needed_libraries libm.so.6)
endif()

function(symbols out)
  execute_process(COMMAND ${NM} -D ${ARGN} ${LIB} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "${NM} failed on ${LIB}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* ([A-Za-z_][A-Za-z0-9_.]*)(@.*)?$" "\\1" name "${line}")
    string(REGEX MATCH "^[0-9a-f]* *A " is_version_node "${line}")
    if(NOT is_version_node)
      list(APPEND names ${name})
    endif()
  endforeach()
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(expect_same what got want)
  list(SORT want)
  if(NOT "${got}" STREQUAL "${want}")
    set(extra ${got})
    list(REMOVE_ITEM extra ${want})
    set(missing ${want})
    if(got)
      list(REMOVE_ITEM missing ${got})
    endif()
    message(FATAL_ERROR "${what}: unexpected [${extra}], missing [${missing}]")
  endif()
  list(LENGTH got n)
  message(STATUS "${what}: ${n} as expected")
endfunction()

symbols(defined --defined-only)
expect_same("defined dynamic symbols" "${defined}" "${exports}")
symbols(undefined --undefined-only)
expect_same("undefined dynamic symbols" "${undefined}" "${imports}")

execute_process(COMMAND ${READELF} -d ${LIB} OUTPUT_VARIABLE dynamic)
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed_lines "${dynamic}")
set(needed)
foreach(line IN LISTS needed_lines)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" lib "${line}")
  list(APPEND needed ${lib})
endforeach()
list(SORT needed)
expect_same("needed libraries" "${needed}" "${needed_libraries}")
if(NOT dynamic MATCHES "Library soname: \\[libcorvasa\\.so\\.1\\]")
  message(FATAL_ERROR "SONAME is not libcorvasa.so.1")
endif()
message(STATUS "SONAME libcorvasa.so.1")
