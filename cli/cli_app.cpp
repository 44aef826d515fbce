// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <regex>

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

// After "--" every argument is a file name, also one that starts with '-'.
// CLI11 takes the mark only before a command's first file name (after it the
// command hands what follows to the top level, which refuses it): such a name
// becomes "./NAME", the same file, and the mark goes.
std::vector<std::string> FileNamesAfterMark(const std::vector<std::string>& args,
                                            const std::vector<std::string>& commands) {
  const auto mark = std::find(args.begin(), args.end(), "--");
  if (mark == args.end()) return args;
  std::vector<std::string> out(args.begin(), mark);
  for (auto a = mark + 1; a != args.end(); ++a) {
    const bool command = std::find(commands.begin(), commands.end(), *a) != commands.end();
    out.push_back((a->size() > 1 && (*a)[0] == '-') || command ? "./" + *a : *a);
  }
  return out;
}

// "--threshold: At Most 1 required but received 2" as a person says it.
std::string ParseErrorText(const CLI::Error& e) {
  static const std::regex repeated("^(.*): At Most 1 required but received (\\d+)$");
  std::smatch m;
  const std::string text = e.what();
  if (std::regex_match(text, m, repeated)) {
    return std::string(m[1]) + " is given " + std::string(m[2]) + " times; give it once";
  }
  return text;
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
    return prefix + ": " + ParseErrorText(e) + "\nRun with --help for more information.\n";
  });

  const std::vector<std::unique_ptr<Command>> commands = Commands();
  std::vector<CLI::App*> chosen;
  for (const auto& command : commands) chosen.push_back(command->Add(app));

  std::vector<std::string> names;
  for (const CLI::App* command : chosen) names.push_back(command->get_name());
  const std::vector<std::string> given = FileNamesAfterMark(args, names);
  std::vector<const char*> argv{"quadrion-cli"};
  for (const std::string& a : given) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
    for (size_t i = 0; i < commands.size(); ++i) {
      if (*chosen[i]) commands[i]->Parsed();
    }
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) SuggestNearest(app, err);
    if (code != 0) return kExitUsage;
    // --help: the text on standard output is the result.
    return RunCommand("--help", out, err, false, [] {});
  } catch (const Error& e) {
    err << "quadrion-cli: " << ErrorText(e) << '\n';
    return ExitCode(e);
  }

  for (size_t i = 0; i < commands.size(); ++i) {
    if (*chosen[i]) return commands[i]->Run(out, err, stderrIsTerminal);
  }
  // Without a command: measure.
  for (size_t i = 0; i < commands.size(); ++i) {
    if (chosen[i]->get_name() == "measure") return commands[i]->Run(out, err, stderrIsTerminal);
  }
  return kExitUsage;
}

}  // namespace quadrion::cli
