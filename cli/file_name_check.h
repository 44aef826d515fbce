// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An empty file name is a mistake (a script's unset variable), never the
// option left out: every option and argument that names a file takes this.
#include <CLI/CLI.hpp>

namespace quadrion::cli {

CLI::Validator FileName();

}  // namespace quadrion::cli
