// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/demod_batch.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "cli/buffered_text.h"
#include "cli/cli_error.h"
#include "cli/command_run.h"
#include "cli/interrupt.h"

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
  request.cores = options.jobs > 0 ? options.jobs : AvailableCores();
  const bool sideBySide = InputsAtOnce(request.cores, inputs.size()) > 1;
  // Side by side each run's lines wait in its own text until it is over;
  // standard output is written under the lock.
  std::vector<std::unique_ptr<BufferedText>> texts;
  if (sideBySide) {
    for (size_t i = 0; i < inputs.size(); ++i) texts.push_back(std::make_unique<BufferedText>());
  }
  std::mutex outLock;
  bool outFailed = false;
  int signalCode = kExitOk;  // the status of the signal that ended the batch
  const FolderOfTheRun folder(dir);
  BatchCalls calls;
  calls.run = [&](size_t i, const DemodOptions& o) {
    DemodCommandOptions c = options;
    static_cast<DemodOptions&>(c) = o;
    c.ofABatch = true;
    int code = kExitOk;
    if (sideBySide) {
      c.progress = false;
      // Nothing is installed once standard output is known to fail.
      c.beforeInstall = [&] {
        const std::lock_guard<std::mutex> lock(outLock);
        CheckStandardOutput(out);
      };
      code = RunDemod(c, texts[i]->out(), texts[i]->err());
    } else {
      code = RunDemod(c, out, err);
    }
    if (code >= 128) {
      const std::lock_guard<std::mutex> lock(outLock);
      signalCode = code;
      return InputEnd::kCancelled;
    }
    return code == kExitOk ? InputEnd::kDone : InputEnd::kFailed;
  };
  calls.over = [&](size_t i) {
    if (!sideBySide) return;
    const std::lock_guard<std::mutex> lock(outLock);
    texts[i]->Replay(out, err);
    try {
      if (!outFailed) CheckStandardOutput(out);
    } catch (const Error& e) {
      outFailed = true;
      err << "quadrion-cli demod: " << e.what()
          << "; the batch starts no further input, the outputs of those finished stand\n";
    }
  };
  calls.cancelled = [&] {
    // The signal reached one thread; a run that waits in a blocking read
    // elsewhere needs it too, and one that had not yet begun to wait then.
    if (InterruptRequested()) PassInterruptToOtherThreads();
    return InterruptRequested() || outFailed;
  };
  calls.message = [&](const std::string& line) { err << "quadrion-cli demod: " << line << '\n'; };
  try {
    const BatchResult r = DemodulateBatch(request, calls);
    if (r.cancelled && InterruptRequested()) {
      if (signalCode == kExitOk) err << "quadrion-cli demod: " << InterruptText() << '\n';
      return signalCode != kExitOk ? signalCode : InterruptExitCode();
    }
    return r.Ok() ? kExitOk : kExitFailure;
  } catch (const Error& e) {
    err << "quadrion-cli demod: " << ErrorText(e) << '\n';
    return ExitCode(e);
  }
}

}  // namespace quadrion::cli
