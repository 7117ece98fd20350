# Corvasa.dll imports from the system's C runtime only: no MinGW runtime DLL
# (libgcc, libstdc++, winpthread) and nothing else.
#   cmake -DDLL=... -DOBJDUMP=... -P dll_imports_check.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "${OBJDUMP} failed on ${DLL}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${text}")
if(NOT "${dlls}" STREQUAL "DLL Name: ucrtbase.dll")
  message(FATAL_ERROR "imports: ${dlls}")
endif()
if(NOT text MATCHES "\nName[ \t]+[0-9a-f]+ Corvasa\\.dll")
  message(FATAL_ERROR "export table does not name the module Corvasa.dll")
endif()
message(STATUS "imports only ucrtbase.dll; module name Corvasa.dll")
