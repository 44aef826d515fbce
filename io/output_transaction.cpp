// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/output_transaction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "io/error.h"
#include "io/install_together.h"
#include "io/path_limits.h"
#include "settings/file_replacement.h"

namespace quadrion::io {
namespace {

// Checks the paths of a run's outputs before any work and hands the finished temporary files on
// for renaming. CheckOutputPaths makes three passes: the kind and length of each output, then
// clashes with the inputs and with earlier outputs, then the folders. ResolvedPath follows the
// links of a path but makes only its folder real, so a file yet to be made also gets a path that
// can be compared, and PathKey builds on that. InstallAll belongs at the end, when the temporary
// files are complete.
std::string RealFolder(const std::string& folder) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
  if (real) return real.get();
  // realpath fails for a folder that does not exist. The text alone is then made absolute and its
  // "." and ".." parts removed, so two spellings of a folder yet to be made can still match.
  return std::filesystem::absolute(folder).lexically_normal().string();
}

// Whether a chain of symbolic links comes back to a link it passed (the system
// says ELOOP for that and for a chain longer than it follows alike).
bool LinksLoop(std::string path) {
  std::set<std::pair<dev_t, ino_t>> seen;
  for (;;) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    if (!seen.insert({st.st_dev, st.st_ino}).second) return true;
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return false;
    const std::string next(buffer.data(), static_cast<size_t>(n));
    path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
  }
}

// Why an existing path cannot be replaced by a plain file; empty when it can.
std::string NotAFile(const NamedPath& p) {
  struct stat st {};
  if (lstat(p.path.c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode) && stat(p.path.c_str(), &st) != 0) {
    // A link to a file yet to be made is followed; a loop of links is not.
    if (errno != ELOOP) return "";
    return LinksLoop(p.path) ? " is a loop of symbolic links"
                             : " is a chain of more symbolic links than the system follows";
  }
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return " is a folder; name the file to write";
  if (S_ISFIFO(st.st_mode)) return " is a FIFO, not a regular file";
  if (S_ISSOCK(st.st_mode)) return " is a socket, not a regular file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return " is a device, not a regular file";
  return " is not a regular file";
}

// Why no file can be made in the folder of `p`; empty when one can.
std::string NoFolder(const NamedPath& p) {
  const std::string folder = FolderOf(LinkTarget(p.path));
  struct stat st {};
  // Put together before the system calls, so that building it cannot disturb the errno they leave.
  const std::string cannot =
      "cannot write " + p.path + ": cannot create a file in the folder " + folder + ": ";
  if (stat(folder.c_str(), &st) != 0) {
    return cannot + (errno == ENOENT ? "it does not exist" : std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) return cannot + "it is not a folder";
  // Making a name in a folder takes search permission as well as write permission.
  if (access(folder.c_str(), W_OK | X_OK) != 0) return cannot + std::strerror(errno);
  return {};
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
  const std::string target = LinkTarget(path);
  const size_t slash = target.find_last_of(kPathSeparators);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string folder = RealFolder(FolderOf(target));
  // The root already ends in a slash: "/" and "a.wav" must give "/a.wav", not "//a.wav".
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string PathKey(const std::string& path) {
#ifdef _WIN32
  return FileNameKey(ResolvedPath(path));
#else
  return ResolvedPath(path);
#endif
}

void CheckOutputPaths(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs,
                      bool foldersExist) {
  for (const NamedPath& o : outputs) {
    if (const std::string why = NotAFile(o); !why.empty()) {
      throw UsageError(o.role + " " + o.path + why);
    }
    CheckPathLimits(o.role, o.path);
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    const NamedPath& o = outputs[i];
    const std::string resolved = PathKey(o.path);
    for (const NamedPath& in : inputs) {
      // The keys compare names, so they also match two spellings of a file that does not exist
      // yet.
      if (SameFile(o.path, in.path) || resolved == PathKey(in.path)) {
        throw UsageError(o.role + " " + o.path + " is the " + in.role +
                         " file; choose another name");
      }
    }
    // Looking only at earlier outputs tests each pair once and never an output against itself.
    for (size_t j = 0; j < i; ++j) {
      if (SameFile(o.path, outputs[j].path) || resolved == PathKey(outputs[j].path)) {
        throw UsageError(outputs[j].role + " and " + o.role + " name one file, " + o.path +
                         "; give each its own");
      }
    }
  }
  // Found now rather than when the run is over.
  if (!foldersExist) return;
  for (const NamedPath& o : outputs) {
    if (const std::string why = NoFolder(o); !why.empty()) throw Failure(why);
  }
}

void InstallAll(const std::vector<TempFile*>& files) {
  InstallTogether(files);
}

}  // namespace quadrion::io
