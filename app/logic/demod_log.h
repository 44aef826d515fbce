// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Demodulate dialog's log: what a demodulation did in plain sentences,
// where the command line prints a table with its options (the dialog keeps
// that text under Details).
#include <string>

#include "offline/demodulate_file.h"

namespace quadrion {

// A note, warning or error line as a sentence: no "note:"/"warning:" or tool
// prefix, a capital first letter, a full stop.
std::string PlainSentence(std::string line);

// What the run did, one sentence a line: the files written, the conversion,
// the carrier, the positions used (and whether measured), the band, clipped
// samples, drop-outs and the speed.
std::string DemodSentences(const offline::DemodOptions& options,
                           const offline::DemodResult& result);

}  // namespace quadrion
