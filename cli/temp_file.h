#pragma once
// A file written under a temporary name beside its final path and renamed onto
// it only when complete: a failure or an interrupt never leaves a partial file
// and never harms one that already stands there.
#include <string>

namespace quadrion::cli {

class TempFile {
 public:
  // Creates the temporary file; throws a Failure that names the folder.
  explicit TempFile(std::string finalPath);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& finalPath() const { return finalPath_; }
  const std::string& tempPath() const { return tempPath_; }

  // Syncs, gives the file the mode a new file would get, closes it and renames
  // it onto the final path. Throws a Failure; the temporary is removed then.
  void Commit();
  // Closes and removes the temporary (also done by the destructor).
  void Discard();

 private:
  std::string finalPath_;
  std::string tempPath_;
  int fd_ = -1;
  bool done_ = false;
};

// True when both paths name the same existing file (through links or not).
bool SameFile(const std::string& a, const std::string& b);

// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path);

}  // namespace quadrion::cli
