// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/file_name_check.h"

namespace quadrion::cli {

CLI::Validator FileName() {
  return CLI::Validator(
      [](const std::string& text) -> std::string {
        return text.empty() ? "an empty file name (is a variable unset?)" : "";
      },
      "");
}

}  // namespace quadrion::cli
