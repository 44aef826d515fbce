// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/posix_calls.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

namespace quadrion {
namespace {

// Serves POSIX-style file calls through Win32 and the C runtime's wide functions. A path goes
// through Wide to become UTF-16, the Windows call runs, and a Win32 failure comes back as -1 (a
// null pointer from realpath) with errno set by ErrnoFromLastError. That translation reads the
// thread's last error, so it has to run before another Windows call can replace it. stat and fstat
// meet in FromHandle, which fills the structure from a handle however it was opened. The calls on
// a file's mode and owner report success and change nothing.
constexpr size_t kNameMax = 255;  // NTFS's limit on one name, in UTF-16 units

int FailWith(int error) {
  errno = error;
  return -1;
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A FILETIME counts steps of 100 ns in two 32-bit halves. 116444736000000000 ticks divide to
// 11644473600 seconds, which the subtraction turns into 0, the start of 1970.
int64_t Seconds(const FILETIME& t) {
  const int64_t ticks = (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return ticks / 10000000 - 11644473600LL;  // from 1601 to 1970
}

// Fills *st from an open handle: type, size, identity.
int FromHandle(HANDLE h, struct stat* st) {
  *st = {};
  // The type is asked first because consoles and pipes have no size or file index to give; their
  // other fields stay 0.
  switch (GetFileType(h)) {
    case FILE_TYPE_CHAR:
      st->st_mode = _S_IFCHR;
      return 0;
    case FILE_TYPE_PIPE:
      st->st_mode = _S_IFIFO;
      return 0;
    case FILE_TYPE_DISK:
      break;
    default:
      return FailWith(EBADF);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    // A handle that tells no identity (Wine's for a redirected standard
    // input) still has a size.
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
      ErrnoFromLastError();
      return -1;
    }
    // st_dev and st_ino stay 0 on this path, so they cannot tell two such files apart.
    st->st_mode = _S_IFREG | 0666;
    st->st_size = size.QuadPart;
    return 0;
  }
  const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  st->st_mode = folder ? (_S_IFDIR | 0777) : (_S_IFREG | 0666);
  // Clears the write bits for all three classes: 0666 becomes 0444, and a folder's 0777 becomes
  // 0555.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) st->st_mode &= ~0222u;
  st->st_dev = info.dwVolumeSerialNumber;
  // The index comes in two halves; both are needed, with the volume's serial number, to tell two
  // files apart.
  st->st_ino = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  st->st_size = folder ? 0
                       : static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                              info.nFileSizeLow);
  st->st_mtime = Seconds(info.ftLastWriteTime);
  return 0;
}

}  // namespace

// Asks for the length first, then converts. The size is passed explicitly, so n counts no
// terminator: the two bytes of "é" give n = 1. An empty string returns early, because the call
// rejects a length of 0.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// The reverse of Wide, with the same two steps: one UTF-16 unit for "é" gives n = 2 bytes.
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

// Call it straight after the failure. Several Windows codes share one errno value, so a caller
// that tests for ENOENT also catches a missing folder or drive; a code not listed becomes EIO.
void ErrnoFromLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_NOT_SAME_DEVICE:
      errno = EXDEV;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    case ERROR_DIRECTORY:
      errno = ENOTDIR;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      errno = EINVAL;
      break;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      errno = ENOSYS;
      break;
    default:
      errno = EIO;
  }
}

std::string FileNameKey(const std::string& absolute) {
  const std::wstring wide = Wide(absolute);
  // With no buffer the call returns the size including the terminator; with one that is large
  // enough, the length without it. For "C:\a" that is 5, then 4, so got < full.size() marks
  // success. On failure the path is used as it was given.
  std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD got =
      GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(got > 0 && got < full.size() ? got : 0);
  if (full.empty()) full = wide;
  // The invariant upper case of each UTF-16 unit, as NTFS compares names.
  std::wstring upper(full.size(), L'\0');
  // The mapping goes unit for unit, so a buffer of the same size is enough. If it fails, the key
  // keeps the letters as they are.
  if (!full.empty() && LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.data(),
                                     static_cast<int>(full.size()), upper.data(),
                                     static_cast<int>(upper.size()), nullptr, nullptr, 0) == 0) {
    upper = full;
  }
  return Utf8(upper);
}

int stat(const char* path, struct stat* st) {
  // Opened for its attributes only; FILE_FLAG_BACKUP_SEMANTICS opens folders too.
  HANDLE h =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ErrnoFromLastError();
    return -1;
  }
  const int result = FromHandle(h, st);
  // Kept across CloseHandle, so that the caller sees the errno that FromHandle set.
  const int error = errno;
  CloseHandle(h);
  errno = error;
  return result;
}

// The same as stat, whose open follows links: a link is reported as the file it leads to.
int lstat(const char* path, struct stat* st) {
  return stat(path, st);
}

int fstat(int fd, struct stat* st) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return FailWith(EBADF);
  return FromHandle(h, st);
}

int open(const char* path, int flags, int mode) {
  // Binary mode is forced, as the runtime's text mode would change line ends and so the bytes.
  // O_DIRECTORY is 0 here and _wopen does not open folders, so opening one for fsync fails.
  return _wopen(Wide(path).c_str(), flags | _O_BINARY, mode);
}

int access(const char* path, int mode) {
  // Bits other than read and write are masked off, since the runtime rejects them. R_OK | X_OK
  // asks for R_OK alone, and X_OK alone becomes a test that the file exists.
  return _waccess(Wide(path).c_str(), mode & (R_OK | W_OK));  // X_OK means nothing here
}

int unlink(const char* path) {
  if (DeleteFileW(Wide(path).c_str())) return 0;
  ErrnoFromLastError();
  return -1;
}

// Goes through unlink and so through DeleteFileW, which deletes files and not folders.
int remove(const char* path) {
  return unlink(path);
}

int rename(const char* from, const char* to) {
  // Without the replace flag an existing target would make the move fail. Copying is not allowed
  // for, so a move to another volume fails with EXDEV.
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  ErrnoFromLastError();
  return -1;
}

int link(const char* existing, const char* link) {
  // CreateHardLinkW takes the new name first, the reverse of link's order.
  if (CreateHardLinkW(Wide(link).c_str(), Wide(existing).c_str(), nullptr)) return 0;
  ErrnoFromLastError();
  return -1;
}

int mkdir(const char* path, int) {
  if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return 0;
  ErrnoFromLastError();
  return -1;
}

std::FILE* fopen(const char* path, const char* mode) {
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

ssize_t readlink(const char*, char*, size_t) {
  return FailWith(EINVAL);  // links are followed by Windows itself
}

char* realpath(const char* path, char* resolved) {
  const std::wstring wide = Wide(path);
  // GetFullPathNameW works on the text alone and succeeds for names that do not exist, so
  // existence is checked here, as realpath must fail for a missing path.
  if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
    ErrnoFromLastError();
    return nullptr;
  }
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) {
    ErrnoFromLastError();
    return nullptr;
  }
  full.resize(got);
  // Short (8.3) names as the long ones they stand for.
  if (const DWORD n = GetLongPathNameW(full.c_str(), nullptr, 0); n > 0) {
    std::wstring longName(n, L'\0');
    const DWORD got = GetLongPathNameW(full.c_str(), longName.data(), n);
    if (got > 0 && got < n) full = longName.substr(0, got);
  }
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  const std::string utf8 = Utf8(full);
  // With resolved null the result comes from malloc and the caller frees it; otherwise the
  // caller's buffer must hold the whole path and its terminator.
  char* out = resolved ? resolved : static_cast<char*>(std::malloc(utf8.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, utf8.c_str(), utf8.size() + 1);
  return out;
}

int mkostemp(char* pattern, int) {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const size_t length = std::strlen(pattern);
  // The length is tested first, as pattern + length - 6 would point before the start of a shorter
  // string.
  if (length < 6 || std::string_view(pattern + length - 6) != "XXXXXX") return FailWith(EINVAL);
  static std::random_device device;
  std::mt19937_64 random(device() ^ GetTickCount64() ^ GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Overwrites the last six characters in place, so after success the caller's pattern holds the
    // name of the file.
    for (size_t i = length - 6; i < length; ++i) pattern[i] = kLetters[random() % kLetters.size()];
    // Shared for deletion, so that the console handler can remove it while
    // it is open (it goes when the last handle closes); not inherited.
    const std::wstring path = Wide(pattern);
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // CREATE_NEW checks and creates in one step, so two programs cannot both get the same name.
      // A name already taken leads to another try; other errors end the call.
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      ErrnoFromLastError();
      return -1;
    }
    // From here the descriptor owns the handle, and closing the descriptor closes both. If no
    // descriptor can be made, the handle is closed and the empty file deleted here.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      DeleteFileW(path.c_str());
      return FailWith(EMFILE);
    }
    return fd;
  }
  return FailWith(EEXIST);
}

long pathconf(const char*, int name) {
  return name == _PC_NAME_MAX ? static_cast<long>(kNameMax) : FailWith(EINVAL);
}

int fsync(int fd) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return FailWith(EBADF);
  // Windows flushes only through a handle opened for writing; one opened for reading fails here.
  if (FlushFileBuffers(h)) return 0;
  ErrnoFromLastError();
  return -1;
}

// Windows files have no POSIX mode or owner to carry over.
int fchmod(int, int) {
  return 0;
}
int fchown(int, unsigned, unsigned) {
  return 0;
}
unsigned geteuid() {
  // Any value but 0 will do: TakeModeOf then takes the caller for an ordinary user and leaves the
  // owner alone.
  return 1;
}

int fcntl(int fd, int command, int) {
  if (command != F_DUPFD_CLOEXEC) return FailWith(EINVAL);
  return _dup(fd);
}

ssize_t pread(int fd, void* to, size_t count, int64_t offset) {
  // Through the handle with an offset of its own, as pread leaves the file's
  // position alone; the position is put back for the C runtime.
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return FailWith(EBADF);
  const int64_t position = _lseeki64(fd, 0, SEEK_CUR);
  OVERLAPPED at{};
  // The offset is split into halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD got = 0;
  // ReadFile counts in 32 bits, so one call asks for at most 1 GiB (0x40000000 bytes). A larger
  // request comes back short, and the caller has to ask again for the rest.
  const DWORD ask = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
  const bool ok = ReadFile(h, to, ask, &got, &at) != 0;
  // Saved before the seek below, which may replace the last error.
  const DWORD error = GetLastError();
  if (position >= 0) _lseeki64(fd, position, SEEK_SET);
  if (!ok) {
    // A read at an offset past the end fails with this code in Windows, where pread returns 0.
    if (error == ERROR_HANDLE_EOF) return 0;
    SetLastError(error);
    ErrnoFromLastError();
    return -1;
  }
  return static_cast<ssize_t>(got);
}

int getrusage(int, struct rusage* usage) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    ErrnoFromLastError();
    return -1;
  }
  // From units of 100 ns to microseconds: 25000000 ticks give 2500000, stored as 2 seconds and
  // 500000 microseconds.
  const auto micro = [](const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           10;
  };
  usage->ru_utime.tv_sec = micro(user) / 1000000;
  usage->ru_utime.tv_usec = micro(user) % 1000000;
  usage->ru_stime.tv_sec = micro(kernel) / 1000000;
  usage->ru_stime.tv_usec = micro(kernel) % 1000000;
  return 0;
}

}  // namespace quadrion
