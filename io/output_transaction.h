// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Every file a run writes goes through one mechanism: its path is checked
// before any work, it is prepared as a temporary file beside its target and
// checked, and only when every output of the run is complete are they all
// renamed into place. A failure anywhere before that leaves every existing file
// as it was.
#include <string>
#include <vector>

#include "io/temp_file.h"

namespace quadrion::io {

struct NamedPath {
  std::string role;  // how messages call it: "OUTPUT", "--log", ...
  std::string path;
};

// The absolute path of the file that `path` names once its links are
// followed, also when it does not exist yet (then its folder is resolved).
std::string ResolvedPath(const std::string& path);
// What tells two resolved paths apart: the path itself; on Windows, where a
// name in other letter case is the same file, a key of it (posix_calls.h).
std::string PathKey(const std::string& path);

// Usage errors, found before any work: an output that exists and is not a
// regular file (a folder, a device, a FIFO, a socket), a path too long for
// its file system (io/path_limits.h), two outputs that name one file, and an
// output that names one of the inputs. Then, as a Failure, an output whose
// folder is missing or takes no new file, unless `foldersExist` is false (a
// batch checks its outputs before it makes their folder).
void CheckOutputPaths(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs,
                      bool foldersExist = true);

// Renames every finished temporary file onto its target, in order (null
// entries stand for outputs not asked for): all of them or, when a rename
// fails, none (io/install_together.h).
void InstallAll(const std::vector<TempFile*>& files);

}  // namespace quadrion::io
