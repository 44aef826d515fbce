// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/command_line.h"

#include <array>
#include <string_view>

namespace quadrion {
namespace {

// The toolkit's options that take a value (the next word), as it reads them.
constexpr std::array<std::string_view, 10> kToolkitValueOptions = {
    "-platform",   "-platformpluginpath", "-platformtheme", "-plugin",      "-style",
    "-stylesheet", "-qwindowgeometry",    "-qwindowtitle",  "-qwindowicon", "-display"};

// Drops one of two leading dashes, so "--platform" matches "-platform". Only a whole word matches:
// "-style=X" carries its value itself and takes no next word.
bool ToolkitTakesValue(std::string_view arg) {
  if (arg.starts_with("--")) arg.remove_prefix(1);
  for (std::string_view o : kToolkitValueOptions) {
    if (arg == o) return true;
  }
  return false;
}

}  // namespace

// One pass from left to right. For -style X a.flac -- -b.flac the files are a.flac and -b.flac: X
// goes with its option, and after "--" a leading dash no longer matters.
WindowCommandLine ReadWindowCommandLine(const std::vector<std::string>& args) {
  WindowCommandLine c;
  bool filesOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The test for an empty word comes before the look at its first character. A lone "-" counts
    // as a file.
    if (filesOnly || a.empty() || a[0] != '-' || a == "-") {
      c.files.push_back(a);
    } else if (a == "--") {
      filesOnly = true;
    } else if (a == "--help" || a == "-h") {
      // Ends the reading at once, so the first deciding word wins: an unknown option ahead of
      // --help still gives the error.
      c.action = WindowCommandLine::Action::kHelp;
      return c;
    } else if (a == "--version") {
      c.action = WindowCommandLine::Action::kVersion;
      return c;
    } else if (ToolkitTakesValue(a)) {
      // Without this step the value would be taken for a file. When the option is the last word,
      // the loop simply ends.
      ++i;  // the toolkit's, with its value
    } else if (a.starts_with("--")) {
      // Reached only after the toolkit's options have been tried; the other way round,
      // "--platform" would be refused as unknown.
      c.action = WindowCommandLine::Action::kError;
      c.error = "unknown option " + a + " (quadrion --help lists the options)";
      return c;
    }
    // Other single-dash words are the toolkit's switches (-reverse, -sync...).
  }
  return c;
}

std::string WindowHelpText() {
  return "Usage: quadrion [FILE...]\n"
         "The Quadrion window: demodulates a CD-4 record live from a sound card's input\n"
         "to a four-channel output, and transfers (recordings of the flat pick-up signal)\n"
         "from files.\n"
         "\n"
         "  FILE         a transfer (FLAC, WAV, W64, RF64, AIFF) to open in an analysis\n"
         "               window, from which it can be played through the window or\n"
         "               demodulated to files; several open several windows\n"
         "  --help       this text\n"
         "  --version    the program's version\n"
         "\n"
         "The window needs a graphical session (X11 or Wayland). Without one, the\n"
         "command-line tool does the same work on files, for example:\n"
         "  quadrion-cli demod side.flac side-quad.flac\n"
         "  quadrion-cli demod --output-dir quad *.flac\n";
}

std::string WindowVersionText() {
#ifdef QUADRION_VERSION
  return std::string("quadrion ") + QUADRION_VERSION + "\n";
#else
  return "quadrion\n";
#endif
}

}  // namespace quadrion
