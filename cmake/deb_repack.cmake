# SPDX-License-Identifier: MIT
# CPack post-build script for the Debian packages.  CPack's DEB generator
# has no Multi-Arch field, and it writes postinst and postrm scripts that
# call ldconfig where the package's ldconfig trigger does that job.  Each
# package named in CPACK_CORVASA_MULTIARCH_SAME is rebuilt with
# "Multi-Arch: same" after its Architecture field; each package with a
# triggers file is rebuilt without those two scripts.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(name ${deb} NAME)
  string(REGEX REPLACE "_.*" "" package "${name}")
  list(FIND CPACK_CORVASA_MULTIARCH_SAME "${package}" same)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  if(same EQUAL -1 AND NOT EXISTS ${tree}/DEBIAN/triggers)
    file(REMOVE_RECURSE ${tree})
    continue()
  endif()
  if(NOT same EQUAL -1)
    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "(\nArchitecture: [^\n]*\n)" "\\1Multi-Arch: same\n" control "\n${control}")
    string(SUBSTRING "${control}" 1 -1 control)
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  if(EXISTS ${tree}/DEBIAN/triggers)
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  endif()
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${tree} ${deb} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
