// SPDX-License-Identifier: GPL-2.0-or-later
// The window's offline work on the offline library: the analysis, and the
// batch of demodulations the command line's demod runs (several inputs at
// once), so that the window's files and summaries are the tool's own and its
// messages the tool's, in the window's terms. Progress comes from the runs'
// hooks; Cancel is the job's flag, which the hooks read.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/logic/batch_progress.h"
#include "app/logic/demod_log.h"
#include "app/logic/offline_backend.h"
#include "demod/stream_format.h"
#include "io/output_formats.h"
#include "io/run_hooks.h"
#include "io/sound_io.h"
#include "io/stored_file.h"
#include "offline/demod_batch.h"
#include "offline/demod_summary.h"
#include "offline/demodulate_file.h"
#include "offline/transfer_analysis.h"
#include "settings/file_replacement.h"

namespace quadrion {
namespace {

// The library words some of its messages for the command line; the window
// says the same in its own terms, and leaves out the options it has no control
// for (the command line's demod has them).
constexpr std::pair<std::string_view, std::string_view> kWindowWords[] = {
    {"; quadrion-cli reads ", "; Quadrion reads "},
    {" is the INPUT ", " is the transfer "},
    {" (measured as no position was given; --no-auto keeps 0)",
     " (Positions: measured from each file)"},
    {" (lower --pregain or the separations)", " (lower PreGain or the separations)"},
    {" (--narrow keeps 8 kHz)", ""},
    {" (--no-auto keeps the chain's own steps)", ""},
    {"; --wide takes it anyway)", ")"},
    {"; --conceal-dropouts fades the difference across them", ""},
    {" (give --input-eq riaa)", ""},
    {" (give --pickup displacement)", ""},
    {"; give --invert left or --invert right (the signal cannot tell which)",
     " (the signal cannot tell which)"},
    {"; give --half-speed", ""},
    {" (--speed 1 reads it as it is)", ""},
};

std::string WindowWords(std::string text) {
  for (const auto& [tool, window] : kWindowWords) {
    for (size_t at = text.find(tool); at != std::string::npos;
         at = text.find(tool, at + window.size())) {
      text.replace(at, tool.size(), window);
    }
  }
  return text;
}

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
  explicit LibraryBackend(int cores) : cores_(cores) {}

  AnalysisOutcome Analyze(const std::string& path, const ProgressFn& progress,
                          const CancelledFn& cancelled) override {
    AnalysisOutcome outcome;
    offline::AnalyzeOptions o;
    o.input = path;
    Run(outcome, cancelled, [&] {
      io::RequireStoredFile(o.input);
      outcome.analysis =
          FromReport(offline::AnalyzeTransfer(o.input, o, Hooks(progress, cancelled)));
      outcome.ok = true;
    });
    return outcome;
  }

  DemodOutcome Demodulate(const DemodRequest& request, const ProgressFn& progress,
                          const CancelledFn& cancelled) override {
    DemodOutcome outcome;
    if (request.inputs.empty()) {
      outcome.messages = outcome.report = "no transfer given\n";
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
      // As a first command-line run, which measures for want of positions
      // (and then chooses the difference band as well).
      batch.base.autoMeasure = true;
      batch.base.autoByDefault = true;
    }
    // Several inputs at once on a machine of several cores: each input's
    // lines are kept apart and joined in input order.
    const size_t count = request.inputs.size();
    batch.cores = cores_;
    std::vector<DemodOutcome> each(count);  // report: the input's paragraph
    std::mutex shareLock;
    BatchProgress overall(InputLengths(request.inputs));  // guarded by shareLock
    // The report: a paragraph for each input under its name, then the batch's own lines.
    const auto report = [&outcome](const std::string& text, const std::string& log) {
      if (!outcome.report.empty()) outcome.report += '\n';
      outcome.report += text;
      if (!outcome.log.empty()) outcome.log += '\n';
      outcome.log += log;
    };
    offline::BatchCalls calls;
    calls.run = [&](size_t i, const offline::DemodOptions& o) {
      // The share is the whole batch's, across its inputs and their stages.
      const io::RunHooks hooks = FrameHooks(
          [&, i](const std::string& stage, int64_t total, int64_t read) {
            double done = 0;
            {
              const std::lock_guard<std::mutex> lock(shareLock);
              overall.Stage(i, stage, total, read);
              done = overall.Share();
            }
            progress(InputName(request.inputs[i]) + " (" + std::to_string(i + 1) + " of " +
                         std::to_string(count) + "): " + stage,
                     done);
          },
          cancelled);
      DemodOutcome& one = each[i];
      offline::InputEnd end = offline::InputEnd::kFailed;
      one.report = one.log = InputName(o.input) + '\n';
      const std::string error = Run(one, cancelled, [&] {
        io::RequireStoredFile(o.input);
        const offline::DemodResult r = offline::DemodulateFile(
            o, hooks, [&](offline::DemodMessage kind, const std::string& line) {
              const std::string said = WindowWords(line) + '\n';
              if (kind == offline::DemodMessage::kResult) {
                one.summary += said;  // the log says the positions its own way
              } else {
                one.messages += said;
                one.log += Sentences(said);
              }
              one.report += said;
            });
        const std::string summary = WindowWords(offline::DemodSummary(o, r));
        one.summary += summary;
        one.report += summary;
        one.log += DemodSentences(o, r);
        end = offline::InputEnd::kDone;
      });
      one.report += error;
      one.log += Sentences(error);
      {
        const std::lock_guard<std::mutex> lock(shareLock);
        overall.Over(i);
      }
      return one.cancelled ? offline::InputEnd::kCancelled : end;
    };
    calls.over = [&](size_t i) {
      outcome.summary += each[i].summary;
      outcome.messages += each[i].messages;
      // An input whose tracks could not be listed did not run: its line is the batch's.
      if (!each[i].report.empty()) report(each[i].report, each[i].log);
    };
    calls.cancelled = cancelled;
    calls.message = [&](const std::string& line) {
      outcome.messages += WindowWords(line) + '\n';
      report(WindowWords(line) + '\n', Sentences(WindowWords(line)));
    };
    const std::string refused = Run(outcome, cancelled, [&] {
      const offline::BatchResult r = offline::DemodulateBatch(batch, calls);
      outcome.written = r.written;
      outcome.ok = r.Ok();
      outcome.cancelled = r.cancelled;
    });
    if (!refused.empty()) report(refused, Sentences(refused));
    return outcome;
  }

 private:
  // Each line of `text` as a sentence.
  static std::string Sentences(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      out += PlainSentence(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }

  static std::string InputName(const std::string& input) {
    return input.substr(input.find_last_of(kPathSeparators) + 1);
  }

  // Each input's length in 96 kHz frames from its header, 0 where it has none
  // (or will not open: the run says why).
  static std::vector<int64_t> InputLengths(const std::vector<std::string>& inputs) {
    std::vector<int64_t> frames;
    for (const std::string& path : inputs) {
      int64_t f = 0;
      try {
        io::RequireStoredFile(path);
        const io::InputFile in(path);
        if (in.lengthKnown() && in.sampleRate() > 0)
          f = in.frames() * kSampleRate / in.sampleRate();
      } catch (const std::exception&) {
      }
      frames.push_back(f);
    }
    return frames;
  }

  // The hooks of one run: its stages with their frames read, Cancel as their stop.
  using FramesFn = std::function<void(const std::string& stage, int64_t total, int64_t done)>;
  static io::RunHooks FrameHooks(const FramesFn& frames, const CancelledFn& cancelled) {
    io::RunHooks hooks;
    auto total = std::make_shared<int64_t>(0);
    auto stage = std::make_shared<std::string>();
    hooks.begin = [=](std::string_view name, int64_t all) {
      stage->assign(name);
      *total = all;
      frames(*stage, all, 0);
    };
    hooks.progress = [=](int64_t done) { frames(*stage, *total, done); };
    hooks.cancelled = cancelled;
    return hooks;
  }

  // The same with each stage's share as progress.
  static io::RunHooks Hooks(const ProgressFn& progress, const CancelledFn& cancelled) {
    return FrameHooks(
        [progress](const std::string& stage, int64_t total, int64_t done) {
          if (total > 0 || done == 0)
            progress(stage, total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0);
        },
        cancelled);
  }

  // Runs `body`; an error becomes the library's message, which is added to
  // the end's and returned, a cancelled run the end's flag (a Cancel also
  // breaks the call it lands in: the Cancel is the news).
  static std::string Run(JobEnd& end, const CancelledFn& cancelled,
                         const std::function<void()>& body) {
    std::string said;
    try {
      body();
    } catch (const io::Error& e) {
      end.ok = false;
      end.cancelled = e.kind() == io::ErrorKind::kCancelled || cancelled();
      said = (end.cancelled ? "cancelled; " : "") + WindowWords(e.what()) + '\n';
    } catch (const std::exception& e) {
      end.ok = false;
      end.cancelled = cancelled();
      said = WindowWords(e.what()) + '\n';
    }
    end.messages += said;
    return said;
  }

  const int cores_;
};

}  // namespace

std::unique_ptr<OfflineBackend> MakeOfflineBackend(int cores) {
  return std::make_unique<LibraryBackend>(cores > 0 ? cores : offline::AvailableCores());
}

}  // namespace quadrion
