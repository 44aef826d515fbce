// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/install_together.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "io/error.h"
#include "settings/file_replacement.h"

namespace quadrion::io {
namespace {

// Copies the file at `from` into the open file `fd`.
bool CopyInto(const std::string& from, int fd) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string buffer(1 << 20, '\0');
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!WriteAll(fd, std::string_view(buffer.data(), static_cast<size_t>(n)))) {
      ok = false;
      break;
    }
  }
  const int error = errno;
  close(in);
  errno = error;
  return ok && fsync(fd) == 0;
}

// Keeps the file at `target` under a hidden name beside it, which it returns;
// empty when there is no file to keep. Throws a Failure.
std::string Keep(const TempFile& f) {
  const std::string& target = f.target();
  struct stat st {};
  if (stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    throw Failure("cannot check " + f.finalPath() + ": " + std::strerror(errno));
  }
  std::string kept;
  int fd = CreateFileBeside(target, &kept);
  if (fd >= 0) {
    // Where the file system has hard links, the reserved name becomes a
    // second link to the file; elsewhere it gets a copy with its mode.
    close(fd);
    if (unlink(kept.c_str()) == 0 && link(target.c_str(), kept.c_str()) == 0) return kept;
    fd = CreateFileBeside(target, &kept);
  }
  if (fd < 0) {
    throw Failure("cannot keep " + f.finalPath() +
                  " aside while the outputs replace their files: " + std::strerror(errno));
  }
  bool ok = TakeModeOf(fd, target) && CopyInto(target, fd);
  const int error = errno;
  if (close(fd) != 0 && ok) ok = false;
  if (!ok) {
    unlink(kept.c_str());
    throw Failure("cannot keep " + f.finalPath() +
                  " aside while the outputs replace their files: " + std::strerror(error));
  }
  return kept;
}

}  // namespace

void InstallTogether(const std::vector<TempFile*>& files) {
  std::vector<TempFile*> all;
  for (TempFile* f : files) {
    if (f) all.push_back(f);
  }
  if (all.size() == 1) {
    all.front()->Install();  // one rename: nothing else can be left half done
    return;
  }
  std::vector<std::string> kept;
  try {
    for (const TempFile* f : all) kept.push_back(Keep(*f));
  } catch (const Error& e) {
    for (const std::string& k : kept) {
      if (!k.empty()) unlink(k.c_str());
    }
    throw Error(e.kind(), std::string(e.what()) + "; every file is as it was");
  }
  size_t done = 0;
  try {
    for (; done < all.size(); ++done) all[done]->Install();
  } catch (const Error& e) {
    std::string left;
    for (size_t i = all.size(); i-- > 0;) {
      const std::string& target = all[i]->target();
      bool back = true;
      if (i < done) {
        back = kept[i].empty() ? unlink(target.c_str()) == 0
                               : rename(kept[i].c_str(), target.c_str()) == 0;
        if (back) SyncFolderOf(target);
      } else if (!kept[i].empty()) {
        unlink(kept[i].c_str());
      }
      if (!back) {
        left += "; " + all[i]->finalPath() + " could not be put back" +
                (kept[i].empty() ? std::string() : " (its old file is " + kept[i] + ")");
      }
    }
    throw Error(e.kind(),
                std::string(e.what()) + (left.empty() ? "; every file is as it was" : left));
  }
  for (const std::string& k : kept) {
    if (!k.empty()) unlink(k.c_str());
  }
}

}  // namespace quadrion::io
