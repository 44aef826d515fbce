/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* glibc's cosf for libFLAC on Windows. libFLAC's encoder computes its
   analysis window with cosf, and MinGW's cosf rounds otherwise than glibc's
   in about one value in a hundred: the window, then the predictors the
   encoder picks, and so the FLAC bytes would differ from the Linux build's.
   This compiles glibc's own x86-64 code (Debian's glibc sources, fetched by
   scripts/build-windows.sh into GLIBC) under the name libFLAC is built to
   call. Its tables are in cosf_data.c (glibc's headers have no guards
   against a second inclusion). */
#define COSF quadrion_glibc_cosf
#include <sysdeps/ieee754/flt-32/s_cosf.c>

/* The one error path cosf takes (an infinite or NaN argument), as glibc's
   returns it; errno is left alone, as libFLAC never reads it. */
float __math_invalidf(float x) {
  return (x - x) / (x - x);
}
