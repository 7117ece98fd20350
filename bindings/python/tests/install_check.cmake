# SPDX-License-Identifier: MIT
# Installs the python component into a prefix of its own and imports the
# package from there: the files in the prefix's site-packages with their
# .dist-info, and nothing else; the extension finding the library, installed
# by the runtime component into the same prefix, through its run path.  In
# /usr the extension has no run path.
#   cmake -DBUILD=... -DSTAGE=... -DPYTHON=... -DSITE=... -DVERSION=... -P install_check.cmake
file(REMOVE_RECURSE ${STAGE})

# SITE relative: under the prefix; absolute: staged under DESTDIR.
function(install_component component prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${ARGN}
                          ${CMAKE_COMMAND} --install ${BUILD} --component ${component} --prefix ${prefix}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    message(FATAL_ERROR "installing the ${component} component failed:\n${out}")
  endif()
endfunction()

if(IS_ABSOLUTE ${SITE})
  set(prefix /usr/local)
  set(destdir ${STAGE}/root)
  set(site ${destdir}${SITE})
else()
  set(prefix ${STAGE}/prefix)
  set(destdir "")
  set(site ${prefix}/${SITE})
endif()
install_component(python ${prefix} ${destdir})
set(dist_info corvasa-${VERSION}.dist-info)
foreach(name corvasa/__init__.py corvasa/__init__.pyi corvasa/py.typed ${dist_info}/METADATA ${dist_info}/INSTALLER)
  if(NOT EXISTS ${site}/${name})
    message(FATAL_ERROR "${site}/${name} is not installed")
  endif()
endforeach()
if(EXISTS ${site}/${dist_info}/RECORD)
  message(FATAL_ERROR "a RECORD would let pip remove files CMake installed")
endif()
file(GLOB extension ${site}/corvasa/_corvasa.*.so)
if(NOT extension)
  message(FATAL_ERROR "no extension module in ${site}/corvasa")
endif()
file(GLOB_RECURSE outside ${STAGE}/*)
list(FILTER outside EXCLUDE REGEX "^${site}/(corvasa|${dist_info})/")
if(outside)
  message(FATAL_ERROR "the python component installs more: ${outside}")
endif()

install_component(runtime ${prefix} ${destdir})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH PYTHONPATH=${site} PYTHONDONTWRITEBYTECODE=1
          ${PYTHON} -c "import corvasa, importlib.metadata as m; print(corvasa.__file__, m.version('corvasa'), \
m.distribution('corvasa').read_text('INSTALLER').strip(), corvasa.OptArcSec(2))"
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc OR NOT out MATCHES "^${site}/corvasa/__init__.py ${VERSION} cmake 1.0471975511965979")
  message(FATAL_ERROR "the installed package does not answer:\n${out}${err}")
endif()
message(STATUS "installed: ${out}")

# In /usr (a distribution's package), no run path.
install_component(python /usr ${STAGE}/usr-root)
file(GLOB_RECURSE extension ${STAGE}/usr-root/usr/*/_corvasa.*.so)
execute_process(COMMAND readelf -d ${extension} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
if(NOT extension OR dynamic MATCHES "R(UN)?PATH")
  message(FATAL_ERROR "the extension installed in /usr (${extension}) has a run path:\n${dynamic}")
endif()
