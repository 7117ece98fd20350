# SPDX-License-Identifier: MIT
# Builds Free Pascal's RTL units for Win64 from its sources (Debian's
# fpc-source), quietly: the RTL's own warnings are not ours.
#   cmake -DFPC=<fpc> -DRTL=<.../rtl> -DUNITS=<output dir> -P win64_rtl.cmake
set(paths)
foreach(dir inc x86_64 win win/wininc win64 objpas objpas/sysutils objpas/classes)
  list(APPEND paths -Fi${RTL}/${dir} -Fu${RTL}/${dir})
endforeach()
file(MAKE_DIRECTORY ${UNITS})
# The system unit first, then everything else through buildrtl.
foreach(step "-Us;-Sg;${RTL}/win64/system.pp" "${RTL}/win64/buildrtl.pp")
  execute_process(COMMAND ${FPC} -Twin64 -Px86_64 -n -O2 -Ur -Xs ${paths} -FU${UNITS} ${step}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    message(FATAL_ERROR "building Free Pascal's Win64 RTL failed:\n${out}")
  endif()
endforeach()
