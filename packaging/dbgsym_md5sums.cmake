# SPDX-License-Identifier: GPL-2.0-or-later
# Run by cpack after it has built the packages. CPack 3.25 writes the
# -dbgsym package's md5sums with the absolute paths of its staging folder,
# which dpkg cannot check and which differ from one packaging to the next: the
# package is rebuilt by dpkg-deb with the paths relative to the root.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  set(root ${package}.root)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND dpkg-deb -R ${package} ${root} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${root}/DEBIAN/md5sums sums)
  string(REGEX REPLACE "  /[^\n]*-dbgsym/" "  " sums "${sums}")
  file(WRITE ${root}/DEBIAN/md5sums "${sums}")
  # dpkg-deb takes the files' time stamps from SOURCE_DATE_EPOCH and sorts them.
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${root} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${root})
endforeach()
