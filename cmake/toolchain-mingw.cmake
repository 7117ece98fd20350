# SPDX-License-Identifier: MIT
# Corvasa.dll cross-built with Debian's MinGW-w64 for CMAKE_SYSTEM_PROCESSOR
# (i686 or x86_64, set by the toolchain file that includes this one); test
# programs run under Wine, in a prefix of the build tree with the matching
# loader.
set(CMAKE_SYSTEM_NAME Windows)
set(triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_DLLTOOL ${triple}-dlltool)
set(CMAKE_OBJDUMP ${triple}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(wine_arch win64)
else()
  set(wine_arch win32)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run --arch ${wine_arch}
  --prefix ${CMAKE_BINARY_DIR}/wineprefix)
