/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Empty: glue.h defines what cosf needs of it. */
