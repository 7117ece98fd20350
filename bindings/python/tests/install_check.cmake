# SPDX-License-Identifier: MIT
# Installs the python component into a staging root (DESTDIR) and imports the
# package from there: the files in the interpreter's site-packages, and the
# extension finding the library.
#   cmake -DBUILD=... -DSTAGE=... -DPYTHON=... -DSITEARCH=... -DLIBDIR=... -DVERSION=... -P install_check.cmake
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD} --component python
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc)
  message(FATAL_ERROR "installing the python component failed:\n${out}")
endif()
set(package ${STAGE}${SITEARCH}/corvasa)
foreach(name __init__.py __init__.pyi py.typed)
  if(NOT EXISTS ${package}/${name})
    message(FATAL_ERROR "${package}/${name} is not installed")
  endif()
endforeach()
file(GLOB extension ${package}/_corvasa.*.so)
if(NOT extension)
  message(FATAL_ERROR "no extension module in ${package}")
endif()
file(GLOB_RECURSE outside ${STAGE}/*)
list(FILTER outside EXCLUDE REGEX "^${package}/")
if(outside)
  message(FATAL_ERROR "the python component installs more: ${outside}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${STAGE}${SITEARCH} LD_LIBRARY_PATH=${LIBDIR} PYTHONDONTWRITEBYTECODE=1
          ${PYTHON} -c "import corvasa; print(corvasa.__file__, corvasa.__version__, corvasa.OptArcSec(2))"
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc OR NOT out MATCHES "^${package}/__init__.py ${VERSION} 1.0471975511965979")
  message(FATAL_ERROR "the installed package does not answer:\n${out}${err}")
endif()
message(STATUS "installed: ${out}")
