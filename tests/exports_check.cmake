# Reads the built shared library and checks its dynamic symbol table: exactly
# the 35 exports defined, only the math runtime and errno undefined, only libm
# and libc needed, and the SONAME.
#   cmake -DLIB=... -DNM=... -DREADELF=... -P exports_check.cmake
set(exports
  OptArcCos OptArcCosH OptArcCot OptArcCotH OptArcCsc OptArcCscH OptArcSec OptArcSecH
  OptArcSin OptArcSinH OptArcTan OptArcTanH OptCeil OptCos OptCosH OptCot OptCotH OptCsc
  OptCscH OptExp OptFact OptFloor OptLN OptLog10 OptMaxD OptMaxI OptMinD OptMinI OptPower
  OptSec OptSecH OptSin OptSinH OptTan OptTanH)
set(imports
  __errno_location acos asin atan cos cosh exp log log10 pow sin sinh tan tanh)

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
expect_same("needed libraries" "${needed}" "libc.so.6;libm.so.6")
if(NOT dynamic MATCHES "Library soname: \\[libcorvasa\\.so\\.1\\]")
  message(FATAL_ERROR "SONAME is not libcorvasa.so.1")
endif()
message(STATUS "SONAME libcorvasa.so.1")
