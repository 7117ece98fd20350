# SPDX-License-Identifier: MIT
# Corvasa.dll for 64-bit x86 Windows with Debian's MinGW-w64
# (gcc-mingw-w64-x86-64, g++-mingw-w64-x86-64); test programs run under
# Wine's 64-bit loader (wine64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
