# SPDX-License-Identifier: MIT
# Builds msvc_host.c as an MSVC project would (Clang in MSVC mode, lld-link)
# against the installed tree's Corvasa.lib, and runs it beside Corvasa.dll.
#   cmake -DBUILD=<build> -DWORK=<scratch> -DHOST=<msvc_host.c> -DCLANG=<clang> -DLLD_LINK=<lld-link>
#         -DTRIPLE=<x86_64|i686>-pc-windows-msvc -DEMULATOR=wine-run|--arch|... -P msvc_link_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../package/run.cmake)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
run(${CLANG} --target=${TRIPLE} -ffreestanding -O2 -Wall -Werror -I${prefix}/include -c ${HOST} -o ${WORK}/host.obj)
# lld-link, unlike link.exe, refuses a 32-bit image without a SafeSEH table
# unless told: the import library's objects (dlltool's) carry no marker.
set(safeseh)
if(TRIPLE MATCHES "^i686")
  set(safeseh /safeseh:no)
endif()
run(${LLD_LINK} /nologo /entry:corvasa_msvc_host /subsystem:console /nodefaultlib ${safeseh}
    /out:${WORK}/host.exe ${WORK}/host.obj ${prefix}/lib/Corvasa.lib)
file(COPY ${prefix}/bin/Corvasa.dll DESTINATION ${WORK})
execute_process(COMMAND ${EMULATOR} ${WORK}/host.exe RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host linked with Corvasa.lib exited with ${rc} (1: a wrong value, 2: not at 0x27F)")
endif()
message(STATUS "a host linked by lld-link with Corvasa.lib runs and starts at 0x27F")
