# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows build of quadrion-cli (MinGW-w64). Every source sees
# posix_calls.h first, so that the shared code's POSIX calls take UTF-8 paths
# through Windows' wide-character calls.
add_compile_options(-include ${PROJECT_SOURCE_DIR}/platform/windows/posix_calls.h)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00)
# No DLL beyond Windows' own: the C++ runtime and winpthreads go in the program.
add_link_options(-static -static-libgcc -static-libstdc++)
add_library(quadrion_platform STATIC ${CMAKE_CURRENT_LIST_DIR}/posix_calls.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/console.cpp)
target_include_directories(quadrion_platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quadrion_platform PUBLIC shell32)
# libopus is built with _FORTIFY_SOURCE, whose checks MinGW keeps in libssp:
# last on the line, after every library.
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -lssp")
link_libraries(quadrion_platform)
