// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/console.h"

#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>

#include "platform/windows/posix_calls.h"

namespace quadrion {
namespace {

// Gathers the command line as UTF-8, expanding wildcards in the last path component as a shell
// would, and prepares the standard streams. A pattern that matches nothing is passed on unchanged;
// matches are sorted and get their directory part back, since the search returns bare names:
// in\*.wav becomes in\a.wav.
void AddExpanded(const std::wstring& arg, std::vector<std::string>* args) {
  const size_t slash = arg.find_last_of(L"\\/:");
  const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
  if (arg.find_first_of(L"*?", nameStart) == std::wstring::npos) {
    args->push_back(Utf8(arg));
    return;
  }
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileW(arg.c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Hidden names (".x") only when the pattern starts with a dot, as in a shell.
      if (name == L"." || name == L".." || (name[0] == L'.' && arg[nameStart] != L'.')) continue;
      names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  if (names.empty()) {
    args->push_back(Utf8(arg));
    return;
  }
  std::sort(names.begin(), names.end());
  for (const std::wstring& name : names) args->push_back(Utf8(arg.substr(0, nameStart) + name));
}

}  // namespace

std::vector<std::string> Utf8Arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; wide && i < count; ++i) {
    // The program's own path is not a pattern, so it skips the expansion.
    if (i == 0) {
      args.push_back(Utf8(wide[i]));
    } else {
      AddExpanded(wide[i], &args);
    }
  }
  // CommandLineToArgvW allocates the array as one block that the caller must release with
  // LocalFree.
  if (wide) LocalFree(wide);
  return args;
}

void PrepareConsole() {
  // Text mode would turn line feeds into CR LF on output and take Ctrl-Z as the end of input,
  // damaging audio sent through a pipe.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

bool StderrIsConsole() {
  DWORD mode = 0;
  // GetConsoleMode fails on a handle redirected to a file or pipe, which tells the two cases
  // apart.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace quadrion
