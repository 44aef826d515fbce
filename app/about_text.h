// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The About box's text: what Quadrion is, its licence and where to read more.
#include <QString>
#include <string>

namespace quadrion {

// The installed copyright file (the licence and the notices of the code built
// in), found from the executable as the install lays it out; empty for a
// program that runs from its build tree.
std::string InstalledCopyrightFile(const std::string& executablePath);

QString AboutText(const std::string& executablePath);

}  // namespace quadrion
