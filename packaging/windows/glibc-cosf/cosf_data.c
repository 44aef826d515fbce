/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* glibc's tables for the cosf in cosf.c. */
#include <sysdeps/x86/fpu/s_sincosf_data.c>
