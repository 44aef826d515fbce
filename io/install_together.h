// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The last step of a run with several outputs: all of them replace their
// files, or none does.
#include <vector>

#include "io/temp_file.h"

namespace quadrion::io {

// Renames every finished temporary file onto its target, in order (null
// entries are skipped). With more than one, each file about to be replaced is
// first kept under a hidden name beside it (a hard link, or a copy where the
// file system has none); when a rename fails, the files already renamed are
// taken back (the kept ones restored, new ones removed) before the Failure is thrown.
void InstallTogether(const std::vector<TempFile*>& files);

}  // namespace quadrion::io
