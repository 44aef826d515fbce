// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The file system's limits on a path, checked before any work: a name the
// final rename cannot make would otherwise be found only after the whole run.
#include <string>

namespace quadrion::io {

// Throws a usage error naming `role` when `path` is longer than PATH_MAX, once
// resolved or as given, or has a component longer than its folder's file
// system allows (NAME_MAX).
void CheckPathLimits(const std::string& role, const std::string& path);

}  // namespace quadrion::io
