// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The command line is a front end over the offline libraries: their names
// read as its own.
namespace quadrion::io {}
namespace quadrion::offline {}

namespace quadrion::cli {
using namespace quadrion::io;
using namespace quadrion::offline;
}  // namespace quadrion::cli
