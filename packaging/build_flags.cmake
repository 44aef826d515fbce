# SPDX-License-Identifier: GPL-2.0-or-later
# Debian's build flags (dpkg-buildflags, with every hardening feature): stack
# protector, _FORTIFY_SOURCE, format checks, RELRO and BIND_NOW, and -g for the
# separate debug symbols. The build type's own -O level comes after them and
# stays. Paths in the debug information are made relative to the source and
# build folders, so that two builds of one commit give the same bytes.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
set(debian_flags_default OFF)
if(DPKG_BUILDFLAGS AND NOT QUADRION_SANITIZE AND NOT QUADRION_FUZZ)
  set(debian_flags_default ON)
endif()
option(QUADRION_DEBIAN_FLAGS "Build with Debian's flags (dpkg-buildflags)" ${debian_flags_default})

if(QUADRION_DEBIAN_FLAGS)
  if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "QUADRION_DEBIAN_FLAGS needs dpkg-buildflags (Debian package dpkg-dev)")
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(debian_${kind} UNIX_COMMAND "${debian_${kind}}")
  endforeach()
  # Compile options come after the build type's flags: dpkg's -O2 would win.
  list(FILTER debian_CXXFLAGS EXCLUDE REGEX "^-O")
  # The last map that matches wins: the build folder may lie in the source folder.
  add_compile_options(${debian_CPPFLAGS} ${debian_CXXFLAGS}
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  add_link_options(${debian_LDFLAGS})
endif()
