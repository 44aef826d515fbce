// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The command line of quadrion-cli: demod, synth and measure (the default).
#include <ostream>
#include <string>
#include <vector>

namespace quadrion::cli {

// args excludes the program name. Returns the exit status: 0 success, 1 a
// processing or I/O error, 2 a usage error, 128 + the signal when a signal
// ended it (130 for Ctrl-C).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool stderrIsTerminal);

}  // namespace quadrion::cli
