// SPDX-License-Identifier: GPL-2.0-or-later
// The window's offline work on the offline library: the analysis, and the
// batch of demodulations the command line's demod runs, so that the window's
// files, summaries and messages are the tool's own. Progress comes from the
// runs' hooks; Cancel is a flag of the backend that the hooks read.
#include <atomic>
#include <string>

#include "app/offline_jobs.h"
#include "demod/stream_format.h"
#include "io/output_formats.h"
#include "io/run_hooks.h"
#include "offline/demod_batch.h"
#include "offline/demod_summary.h"
#include "offline/demodulate_file.h"
#include "offline/transfer_analysis.h"
#include "settings/file_replacement.h"

namespace quadrion {
namespace {

// The tool's name for its messages: the window says what the tool would.
constexpr char kAnalyzePrefix[] = "quadrion-cli analyze: ";
constexpr char kDemodPrefix[] = "quadrion-cli demod: ";

TransferAnalysis FromReport(const offline::TransferReport& r) {
  TransferAnalysis a;
  a.input = r.input;
  a.inputRate = r.inputRate;
  a.seconds = static_cast<double>(r.frames) / kSampleRate;
  a.threshold = r.threshold;
  a.intervalSeconds = static_cast<double>(r.intervalFrames) / kSampleRate;
  for (const auto& row : r.intervals)
    a.carrierDb.push_back({row[0].CarrierDb(), row[1].CarrierDb()});
  for (int side = 0; side < 2; ++side) {
    const offline::SideStretch& w = r.whole[static_cast<size_t>(side)];
    a.sides[static_cast<size_t>(side)] = {w.CarrierDb(), w.HeldShare(), w.PeakDeviationHz(),
                                          w.BasebandPeakDb(), w.clipped};
  }
  for (const offline::Dropout& d : r.dropouts) {
    a.dropouts.push_back({d.side, static_cast<double>(d.start) / kSampleRate,
                          static_cast<double>(d.frames) / kSampleRate});
  }
  a.alignment = r.alignment;
  for (const std::string& w : {r.wrapWarning, r.noCarrierWarning}) {
    if (!w.empty()) a.warnings.push_back(w);
  }
  a.suggests = r.noCarrierWarning.empty();
  a.suggestedThreshold = r.suggestedThreshold;
  a.suggestedPreGain = r.suggestedPreGain;
  a.suggestedSeparation = r.suggestedSeparation;
  return a;
}

class LibraryBackend : public OfflineBackend {
 public:
  AnalysisOutcome Analyze(const std::string& path, const ProgressFn& progress) override {
    AnalysisOutcome outcome;
    offline::AnalyzeOptions o;
    o.input = path;
    Run(outcome, kAnalyzePrefix, [&] {
      outcome.analysis = FromReport(offline::AnalyzeTransfer(o.input, o, Hooks(progress)));
      outcome.ok = true;
    });
    return outcome;
  }

  DemodOutcome Demodulate(const DemodRequest& request, const ProgressFn& progress) override {
    DemodOutcome outcome;
    if (request.inputs.empty()) {
      outcome.messages = std::string(kDemodPrefix) + "no INPUT given\n";
      return outcome;
    }
    offline::BatchRequest batch;
    batch.inputs = request.inputs;
    batch.dir = request.folder;
    batch.extension = io::FormatOf(request.format).extension;
    batch.cueTracks = request.cueTracks;
    if (request.positions) {
      const WindowChain& w = *request.positions;
      batch.base.threshold = w.threshold;
      batch.base.preGain = w.preGain;
      batch.base.sepLeft = w.sepLeft;
      batch.base.sepRight = w.sepRight;
      batch.base.gate = w.gate;
      batch.base.chain = w.chain;
    } else {
      batch.base.autoMeasure = true;
      batch.base.autoByDefault = true;
    }
    size_t index = 0, next = 0;
    const size_t count = request.inputs.size();
    const io::RunHooks hooks = Hooks([&](const std::string& stage, double share) {
      progress(InputName(request.inputs[index]) + " (" + std::to_string(index + 1) + " of " +
                   std::to_string(count) + "): " + stage,
               (static_cast<double>(index) + share) / static_cast<double>(count));
    });
    const auto runOne = [&](const offline::DemodOptions& o) {
      // The batch skips an input whose tracks cannot be listed: find this one.
      while (next + 1 < count && request.inputs[next] != o.input) ++next;
      index = next++;
      offline::InputEnd end = offline::InputEnd::kFailed;
      Run(outcome, kDemodPrefix, [&] {
        const offline::DemodResult r = offline::DemodulateFile(
            o, hooks, [&](offline::DemodMessage kind, const std::string& line) {
              (kind == offline::DemodMessage::kResult ? outcome.summary : outcome.messages) +=
                  line + '\n';
            });
        outcome.summary += offline::DemodSummary(o, r);
        end = offline::InputEnd::kDone;
      });
      if (outcome.cancelled) end = offline::InputEnd::kCancelled;
      outcome.cancelled = false;
      return end;
    };
    Run(outcome, kDemodPrefix, [&] {
      const offline::BatchResult r = offline::DemodulateBatch(
          batch, runOne,
          [&](const std::string& line) { outcome.messages += kDemodPrefix + line + '\n'; });
      outcome.written = r.written;
      outcome.ok = r.Ok();
      outcome.cancelled = r.cancelled;
    });
    return outcome;
  }

  void Arm() override { cancelled_ = false; }
  void Cancel() override { cancelled_ = true; }

 private:
  static std::string InputName(const std::string& input) {
    return input.substr(input.find_last_of(kPathSeparators) + 1);
  }

  // The hooks of one job: stages and shares as progress, Cancel as their stop.
  io::RunHooks Hooks(const ProgressFn& progress) {
    io::RunHooks hooks;
    auto total = std::make_shared<int64_t>(0);
    auto stage = std::make_shared<std::string>();
    hooks.begin = [=](std::string_view name, int64_t frames) {
      stage->assign(name);
      *total = frames;
      progress(*stage, 0.0);
    };
    hooks.progress = [=](int64_t done) {
      if (*total > 0) progress(*stage, static_cast<double>(done) / static_cast<double>(*total));
    };
    hooks.cancelled = [this] { return cancelled_.load(); };
    return hooks;
  }

  // Runs `body`; an error becomes the tool's message, a cancelled run the end's
  // flag (a Cancel also breaks the call it lands in: the Cancel is the news).
  void Run(JobEnd& end, const char* prefix, const std::function<void()>& body) {
    try {
      body();
    } catch (const io::Error& e) {
      end.ok = false;
      end.cancelled = e.kind() == io::ErrorKind::kCancelled || cancelled_;
      end.messages += prefix + std::string(end.cancelled ? "cancelled; " : "") + e.what() + '\n';
    } catch (const std::exception& e) {
      end.ok = false;
      end.cancelled = cancelled_;
      end.messages += prefix + std::string(e.what()) + '\n';
    }
  }

  std::atomic<bool> cancelled_{false};
};

}  // namespace

std::unique_ptr<OfflineBackend> MakeOfflineBackend() {
  return std::make_unique<LibraryBackend>();
}

}  // namespace quadrion
