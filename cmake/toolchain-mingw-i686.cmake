# SPDX-License-Identifier: MIT
# Corvasa.dll for 32-bit x86 Windows with Debian's MinGW-w64 (gcc-mingw-w64-i686,
# g++-mingw-w64-i686); test programs run under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
