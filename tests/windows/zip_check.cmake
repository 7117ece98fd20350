# SPDX-License-Identifier: MIT
# The Windows zip: exactly the expected files, the text files with Windows
# line ends, the readme covering each way of linking, and the DLL and both
# import libraries byte for byte those of a second build in another folder
# (no build path inside).
#   cmake -DBUILD=<win32 build> -DSOURCE=<source> -DWORK=<scratch dir>
#         -DTOOLCHAIN=<toolchain file> -DVERSION=<version> -P zip_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../package/run.cmake)
file(REMOVE_RECURSE ${WORK})
run(cpack --config ${BUILD}/CPackConfig.cmake -B ${WORK}/packages)
file(ARCHIVE_EXTRACT INPUT ${WORK}/packages/corvasa-${VERSION}-win32.zip DESTINATION ${WORK}/zip)
set(top ${WORK}/zip/corvasa-${VERSION}-win32)

set(expected LICENSE.txt CHANGELOG.md README.txt bin/Corvasa.dll bin/corvasa-eval.exe include/corvasa.h
  include/corvasa_env.h include/corvasa_version.h share/corvasa/pascal/Corvasa.pas lib/Corvasa.lib lib/libCorvasa.dll.a lib/Corvasa.def lib/pkgconfig/corvasa.pc
  lib/cmake/Corvasa/CorvasaConfig.cmake lib/cmake/Corvasa/CorvasaConfigVersion.cmake
  lib/cmake/Corvasa/CorvasaTargets.cmake lib/cmake/Corvasa/CorvasaTargets-release.cmake)
file(GLOB_RECURSE files RELATIVE ${top} ${top}/*)
list(SORT files)
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the zip holds\n  ${files}\ninstead of\n  ${expected}")
endif()

# (file(READ) drops CRs: the line ends are read as bytes)
foreach(text LICENSE.txt CHANGELOG.md README.txt)
  file(READ ${top}/${text} bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  string(REPLACE "0d 0a " "" bytes "${bytes}")
  if(bytes MATCHES "(^| )0a ")
    message(FATAL_ERROR "${text} has lines that do not end in CR LF")
  endif()
endforeach()
file(READ ${top}/LICENSE.txt licence)
expect("${licence}" "^MIT License\n\nCopyright \\(c\\) [0-9]+ The Corvasa authors" "LICENSE.txt")
file(READ ${top}/README.txt readme)
foreach(topic "Corvasa ${VERSION}" "__cdecl" "ST\\(0\\)" "cl /I include host.c lib.Corvasa.lib" "-lCorvasa"
              "pkg-config --cflags --libs corvasa" "LoadLibrary" "MAKEINTRESOURCEA\\(1\\)" "find_package\\(Corvasa"
              # both start-up control words, what the MinGW one changes, and how to set the documented one
              "MSVC[^\n]*0x27F" "MinGW-w64[^\n]*0x37F: 64-bit precision" "1\\.5511210043330986e\\+25"
              "#include <corvasa_env.h>" "corvasa_use_default_environment\\(\\)"
              "corvasa_set_environment\\(53, CORVASA_ROUND_NEAREST")
  expect("${readme}" "${topic}" "README.txt")
endforeach()
# The contents list names every file of the zip.
foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME)
  string(REPLACE "." "\\." name "${name}")
  expect("${readme}" "(^|[ \\\\(,])${name}([ ,)\r\n]|$)" "README.txt's list of contents")
endforeach()
file(READ ${top}/lib/pkgconfig/corvasa.pc pc)
expect("${pc}" "\nLibs: -L\\\${libdir} -lCorvasa\r?\n" "corvasa.pc")

run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/second-build -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=Release -DCORVASA_BUILD_TESTS=OFF -DCORVASA_BUILD_EXAMPLES=OFF -DCORVASA_BUILD_EVAL=OFF
    -DCORVASA_BUILD_TOOLS=OFF)
run(${CMAKE_COMMAND} --build ${WORK}/second-build --parallel 2)
run(${CMAKE_COMMAND} --install ${WORK}/second-build --prefix ${WORK}/second)
foreach(binary bin/Corvasa.dll lib/Corvasa.lib lib/libCorvasa.dll.a)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${top}/${binary} ${WORK}/second/${binary}
    RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${binary} differs between ${BUILD} and ${WORK}/second-build")
  endif()
endforeach()
message(STATUS "the zip holds the expected files; Corvasa.dll and its import libraries are reproducible")
