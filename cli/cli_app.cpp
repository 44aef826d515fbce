// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <cmath>

#include "cli/cli_error.h"
#include "cli/command_run.h"
#include "cli/commands.h"
#include "cli/nearest_name.h"
#include "version.h"

namespace quadrion::cli {
namespace {

// Names the command or option nearest to an argument nobody took.
void SuggestNearest(CLI::App& app, std::ostream& err) {
  // Without a filter CLI11 returns just the subcommands the parse has met; the filter below is
  // what lists them all.
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  CLI::App* command = chosen.empty() ? &app : chosen.front();
  std::vector<std::string> commands, options;
  for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    commands.push_back(sub->get_name());
  }
  for (const CLI::Option* o : command->get_options()) {
    for (const std::string& n : o->get_lnames()) options.push_back("--" + n);
    for (const std::string& n : o->get_snames()) options.push_back("-" + n);
  }
  // Leftover arguments can sit with the command or with the app, so both lists are searched, the
  // command's first.
  std::vector<std::string> extras = command->remaining();
  if (command != &app) {
    const std::vector<std::string> top = app.remaining();
    extras.insert(extras.end(), top.begin(), top.end());
  }
  for (const std::string& typed : extras) {
    // Cuts off an attached value: --treshold=5 is looked up as --treshold.
    const std::string name = typed.substr(0, typed.find('='));
    const bool isOption = name.size() > 1 && name[0] == '-';
    // A stray word after a command is a surplus positional, not a misspelt command. A lone -
    // counts as a word too, since an option needs more than one character.
    if (!isOption && command != &app) continue;
    if (const auto hit = NearestName(name, isOption ? options : commands)) {
      err << "quadrion-cli: did you mean '" << *hit << "' for '" << name << "'?\n";
      return;
    }
  }
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool stderrIsTerminal) {
  CLI::App app{
      "Quadrion: software demodulator for CD-4 discrete four-channel records.\n"
      "Without a command it runs 'measure'."};
  app.name("quadrion-cli");
  app.require_subcommand(0, 1);
  app.set_version_flag("-V,--version", std::string("quadrion-cli ") + kVersion);
  // A parse error names the command it belongs to, as the commands' own errors do.
  app.failure_message([](const CLI::App* top, const CLI::Error& e) {
    std::string prefix = "quadrion-cli";
    for (const CLI::App* command : top->get_subcommands()) prefix += " " + command->get_name();
    return prefix + ": " + e.what() + "\nRun with --help for more information.\n";
  });

  // CLI11 keeps references to the commands' fields and writes to them during the parse, so these
  // objects must stay alive until Run is done. chosen has the same order, so one index serves
  // both.
  const std::vector<std::unique_ptr<Command>> commands = Commands();
  std::vector<CLI::App*> chosen;
  for (const auto& command : commands) chosen.push_back(command->Add(app));

  std::vector<const char*> argv{"quadrion-cli"};
  // The pointers refer to the strings in args, which must not change before the parse is over.
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
    for (size_t i = 0; i < commands.size(); ++i) {
      // An App converts to true once the parse has met it. Parsed runs inside the try so that a
      // bad value it finds is reported with the usage errors.
      if (*chosen[i]) commands[i]->Parsed();
    }
  } catch (const CLI::ParseError& e) {
    // CLI11 prints the help, version or error text here and returns 0 for the first two. Its other
    // codes are all replaced by the usage status; for 0, the empty run below still checks that the
    // text reached standard output.
    const int code = app.exit(e, out, err);
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) SuggestNearest(app, err);
    if (code != 0) return kExitUsage;
    // --help: the text on standard output is the result.
    return RunCommand("--help", out, err, false, [] {});
  } catch (const Error& e) {
    err << "quadrion-cli: " << ErrorText(e) << '\n';
    return ExitCode(e);
  }

  // At most one can be chosen, as require_subcommand(0, 1) refuses a second.
  for (size_t i = 0; i < commands.size(); ++i) {
    if (*chosen[i]) return commands[i]->Run(out, err, stderrIsTerminal);
  }
  // Without a command: measure.
  for (size_t i = 0; i < commands.size(); ++i) {
    // Add has run for this command as for the others, so it can run on its fields' starting values
    // although nothing was parsed into them.
    if (chosen[i]->get_name() == "measure") return commands[i]->Run(out, err, stderrIsTerminal);
  }
  return kExitUsage;
}

}  // namespace quadrion::cli
