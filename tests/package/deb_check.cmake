# SPDX-License-Identifier: MIT
# The Debian packages as dpkg-buildpackage builds them from a clean copy of
# the sources (tools/deb-packages): amd64 with the source package, i386
# cross-built.  Checks their control fields and contents and the dbgsym
# packages, runs lintian on the source and binary packages (no error, no
# warning), installs them side by side into a private dpkg database (never
# the system's; no root needed), builds a 64-bit host with pkg-config, a
# 32-bit host with find_package and a static host with libcorvasa.a against
# the installed files and runs them, runs dpkg-shlibdeps on each shared host,
# the packaged corvasa-eval and man, and the README's Free Pascal command as
# an ordinary user.
#   cmake -DSOURCE=<source dir> -DPACKAGES=<output folder of tools/deb-packages> -DWORK=<scratch dir>
#         -DCONSUMER=<consumer source> -DTOOLCHAIN32=<i386 toolchain file> -DVERSION=<version>
#         [-DFPC=<fpc>] -P deb_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
string(REGEX REPLACE "\\..*" "" major "${VERSION}")
set(runtime libcorvasa${major})
set(triplet_amd64 x86_64-linux-gnu)
set(triplet_i386 i386-linux-gnu)
set(class_amd64 ELF64)
set(class_i386 ELF32)

file(REMOVE_RECURSE ${WORK})
# Reuses the packages when they were built from these very sources.
run(${SOURCE}/tools/deb-packages ${PACKAGES})
message(STATUS "${last_output}")
set(debs)
foreach(arch amd64 i386)
  foreach(package ${runtime} libcorvasa-dev corvasa-tools ${runtime}-dbgsym corvasa-tools-dbgsym)
    set(deb ${PACKAGES}/${package}_${VERSION}_${arch}.deb)
    if(NOT EXISTS ${deb})
      message(FATAL_ERROR "tools/deb-packages made no ${package}_${VERSION}_${arch}.deb in ${PACKAGES}")
    endif()
    set(deb_${package}_${arch} ${deb})
    list(APPEND debs ${deb})
  endforeach()
endforeach()

# Control fields and contents.  field=regex pairs per package; every package
# has its copyright file and changelog.
set(fields_${runtime} "Multi-Arch=^same$" "Section=^libs$" "Depends=^libc6 \\(>= [0-9.]+\\)$")
set(control_${runtime} "^control md5sums shlibs symbols triggers$")
set(files_${runtime} "^usr/lib/TRIPLET/libcorvasa\\.so\\.${major} usr/lib/TRIPLET/libcorvasa\\.so\\.${VERSION}$")
set(fields_libcorvasa-dev "Multi-Arch=^same$" "Section=^libdevel$" "Depends=^${runtime} \\(= ${VERSION}\\)$")
set(control_libcorvasa-dev "^control md5sums$")
set(files_libcorvasa-dev "^usr/include/corvasa\\.h usr/include/corvasa_env\\.h usr/include/corvasa_version\\.h usr/lib/TRIPLET/cmake/Corvasa/CorvasaConfig\\.cmake .*usr/lib/TRIPLET/libcorvasa\\.a usr/lib/TRIPLET/libcorvasa\\.so usr/lib/TRIPLET/pkgconfig/corvasa\\.pc usr/share/corvasa/pascal/Corvasa\\.pas (usr/share/man/man3/Opt[A-Za-z0-9]+\\.3\\.gz )+usr/share/man/man3/corvasa\\.3\\.gz usr/share/man/man3/corvasa_env\\.3\\.gz$")
set(fields_corvasa-tools "Multi-Arch=^no$" "Section=^math$" "Depends=(^|, )${runtime} \\(>= [0-9.]+\\)(,|$)")
set(control_corvasa-tools "^control md5sums$")
set(files_corvasa-tools "^usr/bin/corvasa-eval usr/share/man/man1/corvasa-eval\\.1\\.gz$")
foreach(arch amd64 i386)
  foreach(package ${runtime} libcorvasa-dev corvasa-tools)
    set(deb ${deb_${package}_${arch}})
    foreach(pair IN LISTS fields_${package})
      string(REGEX REPLACE "=.*" "" field "${pair}")
      string(REGEX REPLACE "^[^=]*=" "" regex "${pair}")
      run(dpkg-deb --field ${deb} ${field})
      string(STRIP "${last_output}" value)
      expect("${value}" "${regex}" "${package}:${arch} ${field}")
    endforeach()
    run(dpkg-deb --info ${deb})
    string(REGEX MATCHALL "bytes, +[0-9]+ lines +\\*? +[^ \n]+" members "${last_output}")
    list(TRANSFORM members REPLACE ".* " "")
    list(SORT members)
    list(JOIN members " " members)
    expect("${members}" "${control_${package}}" "${package}:${arch} control files")
    execute_process(COMMAND dpkg-deb --contents ${deb} OUTPUT_VARIABLE listing)
    string(REGEX MATCHALL "\\./[^ \n]+[^/ \n]( ->|\n)" paths "${listing}")
    list(TRANSFORM paths REPLACE "^\\./([^ \n]+).*" "\\1")
    set(docs usr/share/doc/${package}/changelog.gz usr/share/doc/${package}/copyright)
    foreach(doc IN LISTS docs)
      list(FIND paths ${doc} at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${package}:${arch} has no ${doc}")
      endif()
    endforeach()
    list(REMOVE_ITEM paths ${docs})
    list(SORT paths)
    list(JOIN paths " " paths)
    string(REPLACE "TRIPLET" "${triplet_${arch}}" want "${files_${package}}")
    expect("${paths}" "${want}" "${package}:${arch} files")
    if(package STREQUAL "libcorvasa-dev")
      string(REGEX MATCHALL "man3/Opt" pages "${paths}")
      list(LENGTH pages n)
      expect("${n}" "^35$" "${package}:${arch} manual pages of the functions")
    endif()
  endforeach()
endforeach()
message(STATUS "control fields and contents of the packages")

# Each dbgsym package holds the debug information of its package's binaries.
foreach(arch amd64 i386)
  foreach(package ${runtime} corvasa-tools)
    run(dpkg-deb --contents ${deb_${package}-dbgsym_${arch}})
    expect("${last_output}" "usr/lib/debug/\\.build-id/[0-9a-f]+/[0-9a-f]+\\.debug" "${package}-dbgsym:${arch}")
  endforeach()
endforeach()

# lintian on the source package and every binary package: no errors, no
# warnings; the notes are shown.
file(GLOB changes ${PACKAGES}/corvasa_${VERSION}_*.changes)
list(LENGTH changes n)
expect("${n}" "^2$" "the .changes files of amd64 and i386 in ${PACKAGES}")
run(lintian --fail-on error,warning --display-info ${changes})
message(STATUS "lintian:\n${last_output}")

# A private dpkg database, with a stand-in libc6 of the system's version for
# both architectures, so that dpkg checks every dependency of the packages.
set(root ${WORK}/root)
set(admin ${root}/var/lib/dpkg)
file(MAKE_DIRECTORY ${admin}/info ${admin}/updates ${admin}/triggers)
file(TOUCH ${admin}/status ${admin}/available)
set(dpkg dpkg --root=${root} --force-not-root)
run(${dpkg} --add-architecture i386)
run(dpkg-query --show --showformat=\${Version}\\n libc6)
string(REGEX MATCH "^[^\n]+" libc_version "${last_output}")
set(stand_ins)
foreach(arch amd64 i386)
  file(WRITE ${WORK}/libc6-${arch}/DEBIAN/control "Package: libc6\nVersion: ${libc_version}\nArchitecture: ${arch}
Multi-Arch: same\nMaintainer: Nobody <nobody@example.org>\nDescription: stand-in for the system's C library\n")
  file(CHMOD ${WORK}/libc6-${arch}/DEBIAN PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  run(dpkg-deb --root-owner-group --build ${WORK}/libc6-${arch} ${WORK}/libc6-${arch}.deb)
  list(APPEND stand_ins ${WORK}/libc6-${arch}.deb)
endforeach()
# One corvasa-eval per system.
set(installed ${deb_${runtime}_amd64} ${deb_libcorvasa-dev_amd64} ${deb_corvasa-tools_amd64} ${deb_${runtime}_i386}
  ${deb_libcorvasa-dev_i386})
run(${dpkg} --install ${stand_ins} ${installed})
run(${dpkg} --audit)
run(dpkg-query --admindir=${admin} --show --showformat=\${Package}:\${Architecture}=\${db:Status-Abbrev}\\n)
foreach(package ${runtime}:amd64 ${runtime}:i386 libcorvasa-dev:amd64 libcorvasa-dev:i386 corvasa-tools:amd64)
  expect("${last_output}" "(^|\n)${package}=ii" "installed packages")
endforeach()
message(STATUS "installed side by side:\n${last_output}")

# Each host builds and runs against the installed files, and dpkg-shlibdeps
# reads its dependency on the library from the symbols and shlibs files as
# dpkg installed them (in a package tree made of them and the private /usr).
set(usr ${root}/usr)
set(ENV{PKG_CONFIG_LIBDIR} ${usr}/lib/${triplet_amd64}/pkgconfig)
run(pkg-config --cflags --libs corvasa)
string(STRIP "${last_output}" flags)
expect("${flags}" "^-lcorvasa$" "pkg-config flags (/usr/include and the multiarch directory are system paths)")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
set(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS} 1)
set(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS} 1)
run(pkg-config --cflags --libs corvasa)
separate_arguments(flags UNIX_COMMAND "${last_output}")
run(cc ${CONSUMER}/main.c ${flags} -o ${WORK}/host-amd64)
run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/cmake-host-i386 -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN32}
    -DCMAKE_PREFIX_PATH=${usr})
run(${CMAKE_COMMAND} --build ${WORK}/cmake-host-i386)
file(RENAME ${WORK}/cmake-host-i386/consumer ${WORK}/host-i386)
file(WRITE ${WORK}/debian/control "")
foreach(arch amd64 i386)
  run(readelf --file-header ${WORK}/host-${arch})
  expect("${last_output}" "Class: +${class_${arch}}" "host-${arch}")
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${usr}/lib/${triplet_${arch}} ${WORK}/host-${arch})
  expect("${last_output}" "^corvasa.h ${VERSION}: " "host-${arch}")
  message(STATUS "host-${arch}: ${last_output}")
  set(tree ${WORK}/installed-${runtime}-${arch})
  file(MAKE_DIRECTORY ${tree}/DEBIAN)
  foreach(kind symbols shlibs)
    file(COPY_FILE ${admin}/info/${runtime}:${arch}.${kind} ${tree}/DEBIAN/${kind})
  endforeach()
  file(CREATE_LINK ${usr} ${tree}/usr SYMBOLIC)
  execute_process(COMMAND dpkg-shlibdeps -O -S${tree} ${WORK}/host-${arch} WORKING_DIRECTORY ${WORK}
    OUTPUT_VARIABLE depends ERROR_VARIABLE warnings RESULT_VARIABLE rc)
  expect("${rc}:${depends}" "^0:shlibs:Depends=.*${runtime} \\(>= [0-9.]+\\)" "dpkg-shlibdeps host-${arch}")
  message(STATUS "dpkg-shlibdeps host-${arch}: ${depends}")
endforeach()

# The packaged corvasa-eval has no RPATH: in /usr the library is on the
# loader's default path, which here is the private root's.
run(readelf --dynamic ${usr}/bin/corvasa-eval)
if(last_output MATCHES "RPATH|RUNPATH")
  message(FATAL_ERROR "the packaged corvasa-eval has an RPATH:\n${last_output}")
endif()
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${usr}/lib/${triplet_amd64} ${usr}/bin/corvasa-eval --version)
expect("${last_output}" "^corvasa-eval \\(Corvasa\\) ${VERSION}\n$" "packaged corvasa-eval")
message(STATUS "packaged corvasa-eval: ${last_output}")

# libcorvasa.a: every function in it hidden, so that a shared library linked
# with it exports none of them; a host linked with it statically needs no
# libcorvasa.so at run time.
foreach(arch amd64 i386)
  run(readelf --syms --wide ${usr}/lib/${triplet_${arch}}/libcorvasa.a)
  string(REGEX MATCHALL "[^\n]* FUNC +GLOBAL +[A-Z]+ +[0-9]+ +Opt[A-Za-z0-9]+\n" functions "${last_output}")
  list(LENGTH functions n)
  expect("${n}" "^35$" "the functions of libcorvasa.a:${arch}")
  foreach(f IN LISTS functions)
    expect("${f}" " HIDDEN " "libcorvasa.a:${arch}")
  endforeach()
endforeach()
run(cc -I${usr}/include ${CONSUMER}/main.c ${usr}/lib/${triplet_amd64}/libcorvasa.a -o ${WORK}/host-static)
run(readelf --dynamic ${WORK}/host-static)
if(last_output MATCHES "libcorvasa")
  message(FATAL_ERROR "the static host needs libcorvasa at run time:\n${last_output}")
endif()
run(${WORK}/host-static)
expect("${last_output}" "^corvasa.h ${VERSION}: " "host-static")
message(STATUS "host-static: ${last_output}")

# The manual pages: each function's name shows corvasa(3), without warnings.
foreach(page OptSin OptArcSinH corvasa_env)
  execute_process(COMMAND man --warnings -E UTF-8 -l ${usr}/share/man/man3/${page}.3.gz
    OUTPUT_VARIABLE shown ERROR_VARIABLE warnings RESULT_VARIABLE rc)
  expect("${rc}:${warnings}" "^0:$" "man ${page}")
  if(page STREQUAL "corvasa_env")
    expect("${shown}" "^CORVASA_ENV\\(3\\)" "man ${page}")
  else()
    expect("${shown}" "^CORVASA\\(3\\).*OptArcSinH is -inf for x" "man ${page}")
  endif()
endforeach()
message(STATUS "man: OptSin and OptArcSinH show corvasa(3)")

# The README's Free Pascal command against the packaged unit, as an ordinary user.
if(FPC)
  run(${CMAKE_COMMAND} -DREADME=${SOURCE}/README.md -DWHERE=package -DUNIT=${usr}/share/corvasa/pascal
      -DLIBRARY_DIR=${usr}/lib/${triplet_amd64} -DHOST=${SOURCE}/bindings/pascal/tests/corvasa_host.pas
      -P ${SOURCE}/bindings/pascal/tests/readme_command.cmake)
  message(STATUS "Free Pascal against the package: ${last_output}")
endif()
