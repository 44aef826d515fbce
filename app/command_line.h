// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's command line, read before the toolkit starts, so that --help
// and --version work without a display: `quadrion [FILE...]`, each FILE a
// transfer opened in an analysis window (from which it can be played or
// demodulated), as a file manager's "Open with" passes it.
#include <string>
#include <vector>

namespace quadrion {

struct WindowCommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  std::vector<std::string> files;
  std::string error;  // for kError: what is wrong, as a sentence
};

// `args` without the program's name; the toolkit's own options (-platform X,
// -style X, ...) are left in place for it: only what follows "--" and words
// that do not begin with '-' are files.
WindowCommandLine ReadWindowCommandLine(const std::vector<std::string>& args);

std::string WindowHelpText();
std::string WindowVersionText();

}  // namespace quadrion
