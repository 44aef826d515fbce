// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The tool's commands: each adds itself and its options to the command line
// and runs once the parse has chosen it.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <vector>

namespace quadrion::cli {

class Command {
 public:
  virtual ~Command() = default;
  // Adds the subcommand and its options; returns it.
  virtual CLI::App* Add(CLI::App& app) = 0;
  // Once the command line is parsed, when chosen; its errors are the parse's.
  virtual void Parsed() {}
  // Returns the exit status.
  virtual int Run(std::ostream& out, std::ostream& err, bool stderrIsTerminal) = 0;
};

// In the order --help lists them; the one named "measure" runs when none is given.
std::vector<std::unique_ptr<Command>> Commands();

}  // namespace quadrion::cli
