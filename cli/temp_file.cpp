#include "cli/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/cli_error.h"

namespace quadrion::cli {
namespace {

std::string BaseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ErrnoText() {
  return std::strerror(errno);
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TempFile::TempFile(std::string finalPath) : finalPath_(std::move(finalPath)) {
  const std::string folder = FolderOf(finalPath_);
  std::string pattern = folder + "/." + BaseOf(finalPath_) + ".part-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    throw Failure("cannot write " + finalPath_ + ": cannot create a file in the folder " + folder +
                  ": " + ErrnoText());
  }
  tempPath_ = name.data();
}

TempFile::~TempFile() {
  Discard();
}

void TempFile::Discard() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  unlink(tempPath_.c_str());
}

void TempFile::Commit() {
  const mode_t mask = umask(0);
  umask(mask);
  std::string problem;
  if (fsync(fd_) != 0) {
    problem = "cannot write " + finalPath_ + ": " + ErrnoText();
  } else if (fchmod(fd_, 0666 & ~mask) != 0) {
    problem = "cannot set the mode of " + finalPath_ + ": " + ErrnoText();
  } else {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) problem = "cannot write " + finalPath_ + ": " + ErrnoText();
  }
  if (problem.empty() && rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
    problem = "cannot rename the finished file to " + finalPath_ + ": " + ErrnoText();
  }
  if (!problem.empty()) {
    Discard();
    throw Failure(problem);
  }
  done_ = true;
}

}  // namespace quadrion::cli
