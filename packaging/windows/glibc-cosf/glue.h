/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* What glibc's internal headers give its math sources, as far as cosf needs
   it, for a build outside glibc. Included before everything else. */
#ifndef QUADRION_GLIBC_GLUE_H
#define QUADRION_GLIBC_GLUE_H
#define attribute_hidden
#define SECTION
#define libm_alias_float(from, to)
#ifndef __glibc_likely
#define __glibc_likely(c) __builtin_expect((c), 1)
#define __glibc_unlikely(c) __builtin_expect((c), 0)
#endif
#define HIGH_ORDER_BIT_IS_SET_FOR_SNAN 0
#endif
