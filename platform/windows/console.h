// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's start on Windows: its arguments as UTF-8 (from the wide
// command line, so that any file name arrives whole), standard input and
// output in binary mode (sound goes through them), and text to the console as
// UTF-8.
#include <string>
#include <vector>

namespace quadrion {

// The command line's arguments; one with * or ? in its last part stands for
// the files it matches (in name order), as a Unix shell would expand it,
// and stays as it is when none does.
std::vector<std::string> Utf8Arguments();
void PrepareConsole();
// True when standard error is a console window (the NUL device is a
// character device too, which _isatty takes for a terminal).
bool StderrIsConsole();

}  // namespace quadrion
