# Installs the build into a fresh prefix and builds a small host against the
# installed tree: with find_package(Corvasa), and with pkg-config (Linux) or
# with each import library, MinGW's and MSVC's (Windows, run under EMULATOR).
# Every host must run.
#   cmake -DBUILD=<build dir> -DWORK=<scratch dir> -DCONSUMER=<consumer source>
#         -DCC=<c compiler> [-DCFLAGS=...] [-DTOOLCHAIN=<toolchain file>]
#         [-DEMULATOR=wine-run|--prefix|dir] -P check.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "${cmd}\nfailed (${rc}):\n${out}${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" EMULATOR "${EMULATOR}")

# Runs a built host; on Windows with the DLL beside it.
function(run_host exe)
  if(EMULATOR)
    get_filename_component(dir ${exe} DIRECTORY)
    file(COPY ${prefix}/bin/Corvasa.dll DESTINATION ${dir})
  endif()
  run(${EMULATOR} ${exe})
  set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
set(expected include/corvasa.h include/corvasa_env.h lib/cmake/Corvasa/CorvasaConfigVersion.cmake lib/pkgconfig/corvasa.pc)
if(EMULATOR)
  list(APPEND expected bin/Corvasa.dll lib/libCorvasa.dll.a lib/Corvasa.lib lib/Corvasa.def)
else()
  list(APPEND expected lib/libcorvasa.so lib/libcorvasa.so.1 lib/libcorvasa.so.${VERSION})
endif()
foreach(f ${expected})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "${f} is not installed")
  endif()
endforeach()
if(NOT EMULATOR AND NOT IS_SYMLINK ${prefix}/lib/libcorvasa.so.1)
  message(FATAL_ERROR "libcorvasa.so.1 is not a link to the versioned library")
endif()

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
    run(${CC} ${CONSUMER}/main.c -I${prefix}/include ${prefix}/lib/${implib} -o ${WORK}/${implib}-host.exe)
    run_host(${WORK}/${implib}-host.exe)
    message(STATUS "host linked with ${implib}: ${last_output}")
  endforeach()
  return()
endif()

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs corvasa)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${CFLAGS} ${flags}")
run(${CC} ${CONSUMER}/main.c ${flags} -o ${WORK}/pkg-config-host)
set(ENV{LD_LIBRARY_PATH} ${prefix}/lib)
run_host(${WORK}/pkg-config-host)
message(STATUS "pkg-config host: ${last_output}")
