# SPDX-License-Identifier: MIT
# The DLLs a Windows binary imports, exactly: IMPORTS lists them ("|"
# between names; empty for none).  With MODULE, the export table must also
# name the module so.
#   cmake -DDLL=... -DOBJDUMP=... -DIMPORTS=a.dll|b.dll [-DMODULE=Corvasa.dll] -P dll_imports_check.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "${OBJDUMP} failed on ${DLL}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${text}")
string(REPLACE "|" ";" IMPORTS "${IMPORTS}")
list(TRANSFORM IMPORTS PREPEND "DLL Name: ")
list(SORT dlls)
list(SORT IMPORTS)
if(NOT dlls STREQUAL IMPORTS)
  message(FATAL_ERROR "imports: '${dlls}', expected '${IMPORTS}'")
endif()
if(DEFINED MODULE)
  string(REPLACE "." "\\." module_pattern "${MODULE}")
  if(NOT text MATCHES "\nName[ \t]+[0-9a-f]+ ${module_pattern}")
    message(FATAL_ERROR "export table does not name the module ${MODULE}")
  endif()
endif()
if(dlls)
  message(STATUS "${dlls}")
else()
  message(STATUS "imports no DLL")
endif()
