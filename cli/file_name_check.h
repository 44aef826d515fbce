// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An empty file name is a mistake (a script's unset variable), never the
// option left out: every option and argument that names a file takes this.
#include <CLI/CLI.hpp>

namespace quadrion::cli {

CLI::Validator FileName();

// The plots are SVG only: a name that says another format (x.png) would get
// a file its viewer cannot open, so it is refused.
CLI::Validator SvgFileName();

}  // namespace quadrion::cli
