// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/demod_batch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "cli/cli_error.h"
#include "cli/interrupt.h"
#include "cli/libraries.h"
#include "io/output_transaction.h"
#include "settings/file_replacement.h"

namespace quadrion::cli {

namespace {

bool MadeFolder(const std::string& dir, std::ostream& err) {
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    err << "quadrion-cli demod: cannot create the folder " << dir << ": " << std::strerror(errno)
        << '\n';
    return false;
  }
  return true;
}

}  // namespace

std::string InputStem(const std::string& input) {
  std::string name = input == "-" ? "stdin" : input.substr(input.find_last_of(kPathSeparators) + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string BatchOutputPath(const std::string& dir, const std::string& input,
                            const std::string& extension) {
  return dir + "/" + InputStem(input) + "." + extension;
}

int RunDemodTracks(const DemodCommandOptions& options, const std::string& dir, std::ostream& out,
                   std::ostream& err) {
  return MadeFolder(dir, err) ? RunDemod(options, out, err) : kExitFailure;
}

int RunDemodBatch(const DemodCommandOptions& options, const std::vector<std::string>& inputs,
                  const std::string& dir, const std::string& extension, std::ostream& out,
                  std::ostream& err) {
  // Two inputs that would write one file are a usage error before any work.
  std::set<std::string> outputs;
  for (const std::string& input : inputs) {
    const std::string path = BatchOutputPath(dir, input, extension);
    if (!outputs.insert(PathKey(path)).second) {
      err << "quadrion-cli demod: two inputs would both be written to " << path
          << ": demodulate them in separate runs or folders\n";
      return kExitUsage;
    }
  }
  // Nor may an output be any input, through links of any kind: a later input
  // would be overwritten before it is read.
  std::vector<NamedPath> outputPaths, inputPaths;
  for (const std::string& input : inputs) {
    outputPaths.push_back({"the output of " + input, BatchOutputPath(dir, input, extension)});
    if (input != "-") inputPaths.push_back({"INPUT " + input, input});
  }
  if (!options.settingsPath.empty()) inputPaths.push_back({"settings", options.settingsPath});
  try {
    CheckOutputPaths(outputPaths, inputPaths, /*foldersExist=*/false);
  } catch (const Error& e) {
    err << "quadrion-cli demod: " << ErrorText(e) << '\n';
    return ExitCode(e);
  }
  if (!MadeFolder(dir, err)) return kExitFailure;
  int failed = 0;
  std::vector<std::string> written;
  for (const std::string& input : inputs) {
    DemodCommandOptions o = options;
    o.input = input;
    o.output = BatchOutputPath(dir, input, extension);
    const int code = RunDemod(o, out, err);
    if (code >= 128) {  // a signal ends the batch
      if (!written.empty()) {
        err << "quadrion-cli demod: the batch stopped at " << input
            << "; the outputs of the inputs before it were kept:";
        for (const std::string& w : written) err << ' ' << w;
        err << '\n';
      }
      return code;
    }
    if (code != kExitOk) {
      ++failed;
    } else {
      written.push_back(o.output);
    }
  }
  if (failed > 0) {
    err << "quadrion-cli demod: " << failed << " of " << inputs.size() << " inputs failed\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace quadrion::cli
