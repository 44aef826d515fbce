// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Replacing a file whole: the new bytes go into a temporary file in the folder
// of the file they replace, are flushed to the disk and are renamed over it, so
// that a failure at any point leaves the old file as it was. Shared by the
// settings file and the command-line tool's outputs.
#include <string>
#include <string_view>

namespace quadrion {

// What separates a path's folders: Windows takes '\\' as well as '/'.
#ifdef _WIN32
inline constexpr char kPathSeparators[] = "/\\";
#else
inline constexpr char kPathSeparators[] = "/";
#endif

// The folder part of a path ("." when it has none; on Windows "C:" for
// "C:name" and "C:\\" for "C:\\name").
std::string FolderOf(const std::string& path);

// The file that a write to `path` should replace: `path` itself, or where its
// chain of symbolic links ends (also when that file does not exist yet), so
// that the links stay links.
std::string LinkTarget(const std::string& path);

// Creates an empty temporary file beside `target`, named ".NAME.part-XXXXXX"
// with NAME shortened as far as the folder's limit on name length needs.
// Returns its descriptor (close-on-exec) and sets *tempPath, or -1 with errno set.
int CreateFileBeside(const std::string& target, std::string* tempPath);

// Gives the open file `fd` the permission bits (and, for root, the owner) of
// the existing file `target`, or those of a new file under the umask when
// `target` does not exist. Returns false with errno set.
bool TakeModeOf(int fd, const std::string& target);

// Writes every byte, retrying short writes. Returns false with errno set.
bool WriteAll(int fd, std::string_view bytes);

// Flushes the folder's entry of a renamed file to the disk (best effort).
void SyncFolderOf(const std::string& path);

// Replaces the file at `path` (through its links) by `bytes` as described
// above. Returns false with errno set; the old file is then untouched.
bool ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace quadrion
