# SPDX-License-Identifier: MIT
# The Windows zip (-win32 or -win64): exactly the expected files, the text
# files with Windows line ends, the readme covering each way of linking and
# what is particular to the architecture, and the DLL and both import
# libraries byte for byte those of a second build in another folder (no
# build path inside).
#   cmake -DBUILD=<win32 or win64 build> -DSOURCE=<source> -DWORK=<scratch dir>
#         -DTOOLCHAIN=<toolchain file> -DVERSION=<version> -DARCH=win32|win64 -P zip_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../package/run.cmake)
file(REMOVE_RECURSE ${WORK})
run(cpack --config ${BUILD}/CPackConfig.cmake -B ${WORK}/packages)
file(ARCHIVE_EXTRACT INPUT ${WORK}/packages/corvasa-${VERSION}-${ARCH}.zip DESTINATION ${WORK}/zip)
set(top ${WORK}/zip/corvasa-${VERSION}-${ARCH})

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
set(topics "Corvasa ${VERSION}" "cl /I include host.c lib.Corvasa.lib" "-lCorvasa"
  "pkg-config --cflags --libs corvasa" "LoadLibrary" "MAKEINTRESOURCEA\\(1\\)" "find_package\\(Corvasa"
  "ERROR_BAD_EXE_FORMAT"
  # how to set the documented environment, and what the MinGW start-up word changes
  "#include <corvasa_env.h>" "corvasa_use_default_environment\\(\\)"
  "corvasa_set_environment\\(53, CORVASA_ROUND_NEAREST" "1\\.5511210043330986e\\+25")
if(ARCH STREQUAL "win64")
  list(APPEND topics "64-bit Windows \\(x64\\)" "-win32\\.zip" "x86_64-w64-mingw32-gcc" "x64 developer prompt"
    "XMM0" "ECX and EDX" "\\.pdata" "corvasa_reset_x87" "MSVC +x87 0x27F" "MinGW-w64 \\(GCC\\) +x87 0x37F"
    "Free Pascal \\(Win64\\) +x87 0x1372, MXCSR 0x1900")
else()
  # both start-up control words
  list(APPEND topics "32-bit Windows" "-win64\\.zip" "i686-w64-mingw32-gcc" "__cdecl" "ST\\(0\\)"
    "MSVC[^\n]*0x27F" "MinGW-w64[^\n]*0x37F: 64-bit precision")
endif()
foreach(topic ${topics})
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
