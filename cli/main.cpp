#include <unistd.h>

#include <iostream>

#include "cli/cli_app.h"
#include "cli/interrupt.h"
#include "cli/temp_file.h"

int main(int argc, char** argv) {
  quadrion::cli::InstallInterruptHandler();
  quadrion::cli::RemoveTempFilesOnFault();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return quadrion::cli::RunCli(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
