// SPDX-License-Identifier: GPL-2.0-or-later
#include <iostream>

#include "cli/cli_app.h"
#include "cli/interrupt.h"
#include "cli/libraries.h"
#include "io/temp_file.h"
#ifdef _WIN32
#include "platform/windows/console.h"
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  // Comes first so that a signal during start-up is recorded too. It must run on the main thread,
  // as the Windows version keeps a handle to the calling thread to cancel its reads.
  quadrion::cli::InstallInterruptHandler();
  quadrion::cli::RemoveTempFilesOnFault();
#ifdef _WIN32
  (void)argc;
  (void)argv;
  quadrion::PrepareConsole();
  const std::vector<std::string> all = quadrion::Utf8Arguments();
  // Drops the program's name; an empty list stays empty.
  const std::vector<std::string> args(all.begin() + (all.empty() ? 0 : 1), all.end());
  const bool terminal = quadrion::StderrIsConsole();
#else
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool terminal = isatty(STDERR_FILENO) != 0;
#endif
  return quadrion::cli::RunCli(args, std::cout, std::cerr, terminal);
}
