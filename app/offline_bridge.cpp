// SPDX-License-Identifier: GPL-2.0-or-later
// The window's offline work: analysis on the offline library, demodulation as
// the command line's demod runs it, so that the window's files, summaries and
// messages are the tool's own. The demodulation reports through the tool's
// progress bar on an error stream and stops at its interrupt flag; here the bar
// is read back as progress and the flag is the Cancel button, which is why the
// jobs run one at a time.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <streambuf>

#include "app/offline_jobs.h"
#include "cli/cli_error.h"
#include "cli/command_run.h"
#include "cli/demod_batch.h"
#include "cli/demod_command.h"
#include "cli/interrupt.h"
#include "cli/null_stream.h"
#include "cli/progress.h"
#include "demod/stream_format.h"
#include "io/output_transaction.h"
#include "io/sound_io.h"
#include "io/track_list.h"
#include "io/transfer_source.h"
#include "offline/transfer_analysis.h"
#include "settings/file_replacement.h"

namespace quadrion {
namespace {

// An error stream that turns the progress bar's lines ("\rdemod      [###...]  42%
// ...") into calls of `progress` and keeps every other line as a message.
class ProgressLines : public std::streambuf {
 public:
  explicit ProgressLines(std::function<void(const std::string&, double)> progress)
      : progress_(std::move(progress)) {}
  std::string messages;

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (c == '\r') {
      Keep();
      line_.assign(1, '\r');
    } else if (c == '\n') {
      if (IsBar()) {
        Report();
        line_.clear();
      } else {
        line_ += '\n';
        Keep();
      }
    } else {
      line_ += static_cast<char>(c);
    }
    return c;
  }
  int sync() override {
    if (IsBar()) Report();
    return 0;
  }

 private:
  bool IsBar() const { return !line_.empty() && line_[0] == '\r'; }
  void Keep() {
    if (!IsBar() && !line_.empty() && line_ != "\n") messages += line_;
    if (!IsBar()) line_.clear();
  }
  void Report() {
    const size_t open = line_.find(" [");
    const size_t close = line_.find(']');
    const size_t percent = line_.find('%', close == std::string::npos ? 0 : close);
    if (open == std::string::npos || close == std::string::npos || percent == std::string::npos)
      return;
    std::string step = line_.substr(1, open - 1);
    while (!step.empty() && step.back() == ' ') step.pop_back();
    const double share = std::atof(line_.c_str() + close + 1) / 100.0;
    progress_(step, share);
  }

  std::function<void(const std::string&, double)> progress_;
  std::string line_;
};

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The CUE sheet beside `input`: its name with .cue for its extension.
std::string CueBeside(const std::string& input) {
  const size_t slash = input.find_last_of(kPathSeparators);
  const size_t dot = input.find_last_of('.');
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)
          ? input.substr(0, dot)
          : input;
  return stem + ".cue";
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

class CliBackend : public OfflineBackend {
 public:
  AnalysisOutcome Analyze(const std::string& path, const ProgressFn& progress) override {
    AnalysisOutcome outcome;
    ProgressLines lines(progress);
    std::ostream err(&lines);
    offline::AnalyzeOptions o;
    o.input = path;
    // The analysis reports through hooks; its stages and shares become the
    // progress shown.
    std::string stage;
    int64_t total = 0;
    io::RunHooks hooks;
    hooks.begin = [&](std::string_view name, int64_t frames) {
      stage.assign(name);
      total = frames;
      progress(stage, 0.0);
    };
    hooks.progress = [&](int64_t done) {
      if (total > 0) progress(stage, static_cast<double>(done) / static_cast<double>(total));
    };
    hooks.cancelled = [] { return cli::InterruptRequested(); };
    const int code = cli::RunCommand("analyze", cli::NullStream(), err, false, [&] {
      outcome.analysis = FromReport(offline::AnalyzeTransfer(o.input, o, hooks));
    });
    err.flush();
    Finish(outcome, code, lines.messages);
    return outcome;
  }

  DemodOutcome Demodulate(const DemodRequest& request, const ProgressFn& progress) override {
    DemodOutcome outcome;
    if (request.inputs.empty()) {
      outcome.messages = "quadrion-cli demod: no INPUT given\n";
      return outcome;
    }
    size_t index = 0;
    const size_t count = request.inputs.size();
    ProgressLines lines([&](const std::string& s, double share) {
      progress(InputName(request.inputs[index]) + " (" + std::to_string(index + 1) + " of " +
                   std::to_string(count) + "): " + s,
               (static_cast<double>(index) + share) / static_cast<double>(count));
    });
    std::ostream err(&lines);
    std::ostringstream summary;
    const int code = Run(request, summary, err, index, outcome.written);
    err.flush();
    Finish(outcome, code, lines.messages);
    outcome.summary = summary.str();
    return outcome;
  }

  void Arm() override { cli::ClearInterrupt(); }
  void Cancel() override { cli::RequestInterrupt(); }

 private:
  static std::string InputName(const std::string& input) {
    return input.substr(input.find_last_of(kPathSeparators) + 1);
  }

  static void Finish(JobEnd& end, int code, const std::string& messages) {
    // The flag is the process's: a Cancel must not outlive its job.
    cli::ClearInterrupt();
    end.ok = code == cli::kExitOk;
    end.cancelled = code >= 128;
    end.messages = messages;
  }

  // As `quadrion-cli demod INPUT... --output-dir DIR` runs a batch, input by
  // input, with a side that has a CUE sheet run as `--cue` runs it.
  static int Run(const DemodRequest& request, std::ostream& out, std::ostream& err, size_t& index,
                 std::vector<std::string>& written) {
    const std::string ext = FormatExtension(request.format);
    const std::string& dir = request.folder;
    cli::DemodCommandOptions base;
    base.progress = true;
    if (request.positions) {
      const WindowChain& w = *request.positions;
      base.threshold = w.threshold;
      base.preGain = w.preGain;
      base.sepLeft = w.sepLeft;
      base.sepRight = w.sepRight;
      base.gate = w.gate;
      base.chain = w.chain;
    } else {
      base.autoMeasure = true;
      base.autoByDefault = true;
    }
    // The batch's checks before any work.
    std::set<std::string> outputs;
    std::vector<io::NamedPath> outputPaths, inputPaths;
    std::vector<std::string> sheets;
    for (const std::string& input : request.inputs) {
      const std::string sheet =
          request.cueTracks && FileExists(CueBeside(input)) ? CueBeside(input) : std::string();
      sheets.push_back(sheet);
      inputPaths.push_back({"INPUT " + input, input});
      if (!sheet.empty()) continue;
      const std::string path = cli::BatchOutputPath(dir, input, ext);
      if (!outputs.insert(io::ResolvedPath(path)).second) {
        err << "quadrion-cli demod: two inputs would both be written to " << path
            << ": demodulate them in separate runs or folders\n";
        return cli::kExitUsage;
      }
      outputPaths.push_back({"the output of " + input, path});
    }
    try {
      io::CheckOutputPaths(outputPaths, inputPaths, /*foldersExist=*/false);
    } catch (const io::Error& e) {
      err << "quadrion-cli demod: " << e.what() << '\n';
      return cli::ExitCode(e);
    }
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
      err << "quadrion-cli demod: cannot create the folder " << dir << ": " << std::strerror(errno)
          << '\n';
      return cli::kExitFailure;
    }
    int failed = 0;
    for (index = 0; index < request.inputs.size(); ++index) {
      cli::DemodCommandOptions o = base;
      o.input = request.inputs[index];
      std::vector<std::string> made;
      int code = cli::kExitOk;
      if (sheets[index].empty()) {
        o.output = cli::BatchOutputPath(dir, o.input, ext);
        made.push_back(o.output);
        code = cli::RunDemod(o, out, err);
      } else {
        try {
          o.tracks = io::CueTracks(sheets[index], o.input, dir, ext);
          o.output = o.tracks.front().path;
          for (const io::TrackFile& t : o.tracks) made.push_back(t.path);
          code = cli::RunDemodTracks(o, dir, out, err);
        } catch (const io::Error& e) {
          err << "quadrion-cli demod: " << e.what() << '\n';
          code = cli::ExitCode(e);
        }
      }
      if (code >= 128) {
        if (!written.empty()) {
          err << "quadrion-cli demod: the batch stopped at " << o.input
              << "; the outputs of the inputs before it were kept:";
          for (const std::string& w : written) err << ' ' << w;
          err << '\n';
        }
        return code;
      }
      if (code != cli::kExitOk) {
        ++failed;
      } else {
        written.insert(written.end(), made.begin(), made.end());
      }
    }
    index = request.inputs.size() - 1;
    if (failed > 0) {
      err << "quadrion-cli demod: " << failed << " of " << request.inputs.size()
          << " inputs failed\n";
      return cli::kExitFailure;
    }
    return cli::kExitOk;
  }
};

}  // namespace

std::unique_ptr<OfflineBackend> MakeOfflineBackend() {
  return std::make_unique<CliBackend>();
}

}  // namespace quadrion
