# SPDX-License-Identifier: MIT
# Hardening of every binary the build makes, and of the programs it ships.
#
# ELF (Linux): every link with RELRO, BIND_NOW and a non-executable stack;
#   every object with -fcf-protection where the compiler has it (the IBT and
#   shadow-stack property notes; a binary keeps them only if all its objects
#   have them).
# PE (Windows): every image with ASLR and DEP (--dynamicbase, --nxcompat, and
#   --high-entropy-va for 64-bit images); Release images without the debug
#   sections that MinGW's start-up objects bring (the library's own code is
#   compiled without -g in Release, so no separate debug file would hold
#   anything of it).
# Every executable, on every target: the stack protector (on Windows with
#   MinGW's libssp linked in statically: its guard comes from
#   advapi32.dll).
# The library keeps its own rules (src/CMakeLists.txt): no stack protector in
# its code, which has no C runtime on Windows to set a guard up or to report
# a smashed stack.
#
# corvasa_harden_program(target) adds what a shipped program gets besides
# (corvasa-eval, the Python extension).  Under sanitizers the stack protector
# and the checked C functions are left out: the sanitizers check more, and
# _FORTIFY_SOURCE hides calls from them.
include_guard(GLOBAL)
include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)

set(corvasa_executable "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")

if(WIN32)
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>:-Wl,--high-entropy-va>
    $<$<CONFIG:Release,MinSizeRel>:-Wl,--strip-debug>)
else()
  add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
  check_c_compiler_flag(-fcf-protection=full CORVASA_C_HAS_CF_PROTECTION)
  check_cxx_compiler_flag(-fcf-protection=full CORVASA_CXX_HAS_CF_PROTECTION)
  add_compile_options($<$<AND:$<COMPILE_LANGUAGE:C>,$<BOOL:${CORVASA_C_HAS_CF_PROTECTION}>>:-fcf-protection=full>
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:${CORVASA_CXX_HAS_CF_PROTECTION}>>:-fcf-protection=full>)
endif()

if(NOT CORVASA_SANITIZE)
  add_compile_options($<${corvasa_executable}:-fstack-protector-strong>)
  if(WIN32)
    # MinGW's driver links libssp as a DLL; named here, the archive comes first.
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libssp.a
      OUTPUT_VARIABLE corvasa_libssp OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    link_libraries($<${corvasa_executable}:${corvasa_libssp}>)
  endif()
endif()

function(corvasa_harden_program target)
  set_property(TARGET ${target} PROPERTY CORVASA_HARDENED_PROGRAM ON)  # what tests/hardening.cmake checks for
  if(CORVASA_SANITIZE)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  if(NOT WIN32)
    target_compile_options(${target} PRIVATE -D_FORTIFY_SOURCE=2 -fstack-clash-protection)
  endif()
endfunction()
