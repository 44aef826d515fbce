// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The POSIX calls the tool makes, for Windows: every source of the Windows
// build includes this first (the build's -include). Paths are UTF-8 in the
// program, as on Linux; here they become UTF-16 for Windows' wide-character
// calls, so that any file name works whatever the system's code page. Within
// namespace quadrion these functions hide the C runtime's narrow ones of the
// same names, so that the shared code calls them unchanged: rename replaces
// its target atomically (MoveFileExW, write-through), fsync flushes the file
// (FlushFileBuffers), stat tells files apart by their volume and file index.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#ifndef _POSIX
typedef _sigset_t sigset_t;
#endif
#ifndef NAME_MAX
#define NAME_MAX 255
#endif

// Signals Windows does not have, numbered as on Linux: the exit statuses
// (128 + N) are the same on both.
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGBUS
#define SIGBUS 7
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
#ifndef SIGXFSZ
#define SIGXFSZ 25
#endif

// Handles are not inherited unless asked for.
#define O_CLOEXEC _O_NOINHERIT
#define O_DIRECTORY 0
#define F_DUPFD_CLOEXEC 1030
#define _PC_NAME_MAX 3
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(m) 0
#endif

namespace quadrion {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// What stat gives: sizes of 64 bits, and an identity of the file (volume
// serial and file index) in st_dev and st_ino.
struct stat {
  uint32_t st_mode = 0;
  uint64_t st_dev = 0;
  uint64_t st_ino = 0;
  unsigned st_uid = 0;
  unsigned st_gid = 0;
  int64_t st_size = 0;
  int64_t st_mtime = 0;
};
int stat(const char* path, struct stat* st);
int lstat(const char* path, struct stat* st);
int fstat(int fd, struct stat* st);

int open(const char* path, int flags, int mode = 0666);
int access(const char* path, int mode);
int unlink(const char* path);
int remove(const char* path);
int rename(const char* from, const char* to);
int link(const char* existing, const char* link);
int mkdir(const char* path, int mode);
std::FILE* fopen(const char* path, const char* mode);
ssize_t readlink(const char* path, char* buffer, size_t size);
char* realpath(const char* path, char* resolved);
int mkostemp(char* pattern, int flags);
long pathconf(const char* path, int name);
int fsync(int fd);
int fchmod(int fd, int mode);
int fchown(int fd, unsigned uid, unsigned gid);
unsigned geteuid();
int fcntl(int fd, int command, int argument);
ssize_t pread(int fd, void* to, size_t count, int64_t offset);

// Processor time, as getrusage(RUSAGE_SELF) gives it.
#define RUSAGE_SELF 0
struct rusage {
  struct {
    int64_t tv_sec = 0;
    int64_t tv_usec = 0;
  } ru_utime, ru_stime;
};
int getrusage(int who, struct rusage* usage);

// Sets errno from Windows' last error.
void ErrnoFromLastError();

// What tells two absolute paths of files apart, existing or not: Windows
// takes names that differ only in letter case, in `\` for `/` or in trailing
// dots and spaces for one file, so they give one key (the path in full, upper
// case as the file system compares it).
std::string FileNameKey(const std::string& absolute);

}  // namespace quadrion

#endif
