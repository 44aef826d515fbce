// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/file_name_check.h"

#include <algorithm>
#include <cctype>

namespace quadrion::cli {

// Builds two CLI11 validators that judge a file name by its text alone, returning an empty string
// to accept it and a message to refuse it.
CLI::Validator FileName() {
  return CLI::Validator(
      [](const std::string& text) -> std::string {
        return text.empty() ? "an empty file name (is a variable unset?)" : "";
      },
      "");
}

CLI::Validator SvgFileName() {
  return CLI::Validator(
      [](const std::string& text) -> std::string {
        static constexpr std::string_view kEnding = ".svg";
        // The length is tested first, since stepping back four characters in a shorter name would
        // leave the string.
        const bool svg = text.size() >= kEnding.size() &&
                         std::equal(kEnding.begin(), kEnding.end(), text.end() - kEnding.size(),
                                    [](char a, char b) {
                                      // Makes plot.SVG pass too; tolower is undefined for a
                                      // negative char, hence the cast.
                                      return a == std::tolower(static_cast<unsigned char>(b));
                                    });
        return svg ? "" : "'" + text + "' does not end in .svg: the plot is written as SVG only";
      },
      "");
}

}  // namespace quadrion::cli
