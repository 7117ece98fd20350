# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix and builds a small host against the
# installed tree: with find_package(Corvasa), and with pkg-config (Linux:
# from a copy of the tree moved elsewhere) or with each import library and
# pkg-config (Windows, run under EMULATOR).  Every host must run, and so must
# the installed corvasa-eval, without a library path.
#   cmake -DBUILD=<build dir> -DWORK=<scratch dir> -DCONSUMER=<consumer source>
#         -DCC=<c compiler> -DLIBDIR=<libdir> -DVERSION=<version> [-DCFLAGS=...]
#         [-DTOOLCHAIN=<toolchain file>] [-DEMULATOR=wine-run|--prefix|dir] -P check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

string(REPLACE "|" ";" EMULATOR "${EMULATOR}")

# Runs a built host; on Windows with the DLL beside it.
function(run_host exe)
  if(EMULATOR)
    get_filename_component(dir ${exe} DIRECTORY)
    file(COPY ${prefix}/bin/Corvasa.dll DESTINATION ${dir})
  endif()
  run(${EMULATOR} ${exe})
  expect("${last_output}" "^corvasa.h ${VERSION}: " "host output")
  set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
set(expected include/corvasa.h include/corvasa_env.h include/corvasa_version.h
    ${LIBDIR}/cmake/Corvasa/CorvasaConfigVersion.cmake ${LIBDIR}/pkgconfig/corvasa.pc)
if(EMULATOR)
  list(APPEND expected bin/Corvasa.dll bin/corvasa-eval.exe ${LIBDIR}/libCorvasa.dll.a ${LIBDIR}/Corvasa.lib
       ${LIBDIR}/Corvasa.def LICENSE.txt CHANGELOG.md README.txt)
else()
  list(APPEND expected ${LIBDIR}/libcorvasa.so ${LIBDIR}/libcorvasa.so.1 ${LIBDIR}/libcorvasa.so.${VERSION}
       bin/corvasa-eval share/man/man1/corvasa-eval.1.gz share/doc/corvasa/LICENSE share/doc/corvasa/CHANGELOG.md)
endif()
foreach(f ${expected})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "${f} is not installed")
  endif()
endforeach()
file(GLOB debian_docs ${prefix}/share/doc/lib*)
if(debian_docs)
  message(FATAL_ERROR "the Debian packages' files are installed: ${debian_docs}")
endif()
if(NOT EMULATOR AND NOT IS_SYMLINK ${prefix}/${LIBDIR}/libcorvasa.so.1)
  message(FATAL_ERROR "libcorvasa.so.1 is not a link to the versioned library")
endif()

# The installed corvasa-eval finds the library by itself (Linux: its RPATH,
# relative to the program, also once the tree has moved).
file(COPY ${prefix}/ DESTINATION ${WORK}/moved)
foreach(tree prefix moved)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${EMULATOR} ${WORK}/${tree}/bin/corvasa-eval${CMAKE_EXECUTABLE_SUFFIX} --version)
  expect("${last_output}" "^corvasa-eval \\(Corvasa\\) ${VERSION}\r?\n$" "installed corvasa-eval in ${tree}")
  if(EMULATOR)
    break()
  endif()
endforeach()
message(STATUS "installed corvasa-eval: ${last_output}")

# find_package
set(toolchain)
if(TOOLCHAIN)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/cmake-host -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${CC}
    ${toolchain})
run(${CMAKE_COMMAND} --build ${WORK}/cmake-host)
run_host(${WORK}/cmake-host/consumer${CMAKE_EXECUTABLE_SUFFIX})
message(STATUS "find_package host: ${last_output}")

if(EMULATOR)
  foreach(implib libCorvasa.dll.a Corvasa.lib)
    run(${CC} ${CONSUMER}/main.c -I${prefix}/include ${prefix}/${LIBDIR}/${implib} -o ${WORK}/${implib}-host.exe)
    run_host(${WORK}/${implib}-host.exe)
    message(STATUS "host linked with ${implib}: ${last_output}")
  endforeach()
  set(pc_tree ${prefix})
else()
  set(pc_tree ${WORK}/moved)
endif()

# pkg-config, from the moved tree on Linux
set(ENV{PKG_CONFIG_PATH} ${pc_tree}/${LIBDIR}/pkgconfig)
run(pkg-config --cflags --libs corvasa)
string(STRIP "${last_output}" flags)
expect("${flags}" "^-I${pc_tree}/" "pkg-config flags")
separate_arguments(flags UNIX_COMMAND "${CFLAGS} ${flags}")
run(${CC} ${CONSUMER}/main.c ${flags} -o ${WORK}/pkg-config-host${CMAKE_EXECUTABLE_SUFFIX})
set(ENV{LD_LIBRARY_PATH} ${pc_tree}/${LIBDIR})
run_host(${WORK}/pkg-config-host${CMAKE_EXECUTABLE_SUFFIX})
message(STATUS "pkg-config host: ${last_output}")
