// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The tables of the wide difference band (--wide, Wide=1): the carrier band-pass
// and the I and Q low-pass widened so that the difference signal passes to
// 15 kHz. 51 taps and symmetric like the chain's own tables, so the carrier path
// keeps its delay and the same sum delay aligns it. Designed by
// dsp/design/design_wide_tables.cpp, which prints wide_tables.cpp.
#include "dsp/coefficients.h"

namespace quadrion {

// Entries 0 to 25; entry k equals entry 50 - k.
extern const FirTable coefBpfWideBand;
extern const FirTable coefLpfIQWide;

}  // namespace quadrion
