// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/path_limits.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "io/error.h"
#include "io/output_transaction.h"
#include "settings/file_replacement.h"

namespace quadrion::io {
namespace {

// The longest name the folder's file system takes; for a folder yet to be
// made, that of the nearest one that exists.
size_t NameLimit(std::string folder) {
  // pathconf fails for a folder that does not exist, so the walk goes up: for /data/new/a with
  // only /data present, it is /data that answers. The depth bound keeps the loop finite.
  for (int depth = 0; depth < PATH_MAX; ++depth) {
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit > 0) return static_cast<size_t>(limit);
    if (folder == "/" || folder == ".") break;
    folder = FolderOf(folder);
  }
  return NAME_MAX;
}

}  // namespace

void CheckPathLimits(const std::string& role, const std::string& path) {
  const std::string resolved = ResolvedPath(path);
  // PATH_MAX counts the terminating null byte, so a path of exactly that length is already too
  // long.
  if (path.size() >= PATH_MAX || resolved.size() >= PATH_MAX) {
    throw UsageError(role + " is a path of " +
                     std::to_string(std::max(path.size(), resolved.size())) +
                     " bytes; the system takes " + std::to_string(PATH_MAX - 1));
  }
  size_t from = 0;
  // Each component is measured against its own folder, since a mount point along the path can
  // change the limit. Empty components, as before a leading slash, have length 0 and pass.
  while (from < path.size()) {
    size_t slash = path.find_first_of(kPathSeparators, from);
    if (slash == std::string::npos) slash = path.size();
    const size_t length = slash - from;
    const size_t limit = NameLimit(FolderOf(path.substr(0, slash)));
    if (length > limit) {
      throw UsageError(role + " " + path.substr(0, from + 40) + "... has a name of " +
                       std::to_string(length) + " bytes; its file system takes " +
                       std::to_string(limit));
    }
    // After the last component this is one past the end, which stops the loop.
    from = slash + 1;
  }
}

}  // namespace quadrion::io
