// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/demod_batch.h"

#include <filesystem>
#include <system_error>

#include "cli/cli_error.h"

namespace quadrion::cli {
namespace {

// The output folder a run made, taken away again when the run leaves it
// empty (an input refused once opened: a --split-at beyond its end).
class FolderOfTheRun {
 public:
  explicit FolderOfTheRun(const std::string& dir) : dir_(dir) {
    std::error_code ec;
    made_ = !std::filesystem::exists(dir, ec) && !ec;
  }
  ~FolderOfTheRun() {
    std::error_code ec;
    if (made_ && std::filesystem::is_empty(dir_, ec) && !ec) std::filesystem::remove(dir_, ec);
  }
  FolderOfTheRun(const FolderOfTheRun&) = delete;
  FolderOfTheRun& operator=(const FolderOfTheRun&) = delete;

 private:
  std::string dir_;
  bool made_ = false;
};

}  // namespace

int RunDemodTracks(const DemodCommandOptions& options, const std::string& dir, std::ostream& out,
                   std::ostream& err) {
  const FolderOfTheRun folder(dir);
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
  const FolderOfTheRun folder(dir);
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
