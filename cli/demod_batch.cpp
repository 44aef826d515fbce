// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/demod_batch.h"

#include "cli/cli_error.h"

namespace quadrion::cli {

int RunDemodTracks(const DemodCommandOptions& options, const std::string& dir, std::ostream& out,
                   std::ostream& err) {
  try {
    MakeFolder(dir);
  } catch (const Error& e) {
    err << "quadrion-cli demod: " << ErrorText(e) << '\n';
    return ExitCode(e);
  }
  return RunDemod(options, out, err);
}

int RunDemodBatch(const DemodCommandOptions& options, const std::vector<std::string>& inputs,
                  const std::string& dir, const std::string& extension, std::ostream& out,
                  std::ostream& err) {
  BatchRequest request;
  request.base = options;
  request.inputs = inputs;
  request.dir = dir;
  request.extension = extension;
  int signalCode = kExitOk;  // the status of the signal that ended the batch
  const auto run = [&](const DemodOptions& o) {
    DemodCommandOptions c = options;
    static_cast<DemodOptions&>(c) = o;
    c.ofABatch = true;
    const int code = RunDemod(c, out, err);
    if (code >= 128) {
      signalCode = code;
      return InputEnd::kCancelled;
    }
    return code == kExitOk ? InputEnd::kDone : InputEnd::kFailed;
  };
  try {
    const BatchResult r = DemodulateBatch(request, run, [&](const std::string& line) {
      err << "quadrion-cli demod: " << line << '\n';
    });
    if (r.cancelled) return signalCode;
    return r.Ok() ? kExitOk : kExitFailure;
  } catch (const Error& e) {
    err << "quadrion-cli demod: " << ErrorText(e) << '\n';
    return ExitCode(e);
  }
}

}  // namespace quadrion::cli
