// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demodulate_file.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "io/output_transaction.h"
#include "io/sound_io.h"
#include "io/track_writer.h"
#include "io/transfer_source.h"
#include "offline/alignment_pass.h"
#include "offline/chain_text.h"
#include "offline/half_feeder.h"
#include "offline/half_pipeline.h"
#include "offline/log_file.h"
#include "offline/measured_defaults.h"
#include "offline/pre_gain.h"
#include "offline/read_stretch.h"
#include "offline/separation_meter.h"
#include "offline/settings_source.h"
#include "settings/number_text.h"
#include "version.h"

namespace quadrion::offline {

using namespace io;

namespace {

// Processor time of this process so far, in seconds: the speed on one core,
// whatever else the machine is doing.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Measured from the start of a stream when --auto-seconds does not say.
constexpr double kStreamAutoSeconds = 30.0;

// --auto-seconds measures the middle of the file: lead-in and run-out grooves
// carry the carrier but no music.
Stretch AutoStretch(int64_t total, double seconds) {
  if (seconds <= 0) return {0, total};
  const auto wanted = static_cast<int64_t>(seconds * kSampleRate);
  if (wanted >= total) return {0, total};
  return {(total - wanted) / 2, wanted};
}

// One pass of the chain over a stretch, its output discarded.
RunMeasurement Measure(TransferSource& in, const Stretch& stretch, const BlockSettings& settings,
                       const DemodOptions& o, const RunHooks& hooks, const char* stage) {
  DemodBank bank(o.chain);
  bank.carrierGate = o.gate;
  HalfFeeder feeder(bank, settings, SideThreads::kTwo);
  RunMeasurement m;
  ReadStretch(in, stretch, feeder.capture(), EarlyEnd::kStreamMayStop, stage, hooks,
              [&](int32_t got) { m.Add(feeder.Run(got), got); });
  return m;
}

// --align measures the --auto-seconds stretch, or this much from the middle.
constexpr double kAlignSeconds = 60.0;

// What a pass over each side's sum and difference terms found.
struct Terms {
  RunMeasurement run;
  std::array<std::optional<int32_t>, 2> separation;  // none without sum signal
  std::array<AlignmentEstimate, 2> alignment;        // when asked for
};

// The pass of the terms over a stretch: with `align` each side's alignment,
// else its separation.
Terms MeasureTerms(TransferSource& in, const Stretch& stretch, bool align,
                   const BlockSettings& settings, const DemodOptions& o, const RunHooks& hooks) {
  AlignmentPass pass(settings, o.chain, o.gate, align);
  Terms t;
  ReadStretch(in, stretch, pass.capture(), EarlyEnd::kStreamMayStop,
              align ? "alignment" : "separation", hooks,
              [&](int32_t got) { t.run.Add(pass.Run(got), got); });
  for (int side = 0; side < 2; ++side) t.separation[side] = pass.separation(side).Position();
  if (align) t.alignment = pass.Estimates();
  return t;
}

void NoteDeclinedSides(const std::array<AlignmentEstimate, 2>& found,
                       const DemodMessages& messages) {
  for (int side = 0; side < 2; ++side) {
    if (!found[side].delay) {
      messages(DemodMessage::kNote, "note: " + NoAlignmentNote(side, found[side]));
    }
  }
}

// The transfer's tags, and in the software field what made the result.
SoundTags ResultTags(SoundTags tags, const BlockSettings& s, const DemodOptions& o,
                     const ChainOptions& chain) {
  const std::string text = CFormat(
      "%s %s demod: threshold %d, pre-gain %d, separation left %d, right %d, "
      "gate %s, sum delay %s",
      o.software.c_str(), kVersion, s.threshold, s.preGain, s.sepL, s.sepR, o.gate ? "on" : "off",
      SumDelayText(chain).c_str());
  SetTag(tags, SF_STR_SOFTWARE, text);
  return tags;
}

}  // namespace

DemodResult DemodulateFile(const DemodOptions& given, const io::RunHooks& hooks,
                           const DemodMessages& messages) {
  DemodOptions o = given;  // with the chain the settings file chooses
  // Usage errors first, before anything is read or created.
  const OutputKind kind = OutputKindFor(o.output, 4);
  std::vector<NamedPath> outputs;
  if (o.tracks.empty()) outputs.push_back({"OUTPUT", o.output});
  for (const TrackFile& t : o.tracks) outputs.push_back({"a track", t.path});
  if (!o.logPath.empty()) outputs.push_back({"the log file", o.logPath});
  std::vector<NamedPath> inputs = {{"INPUT", o.input}};
  if (!o.settingsPath.empty()) inputs.push_back({"settings", o.settingsPath});
  CheckOutputPaths(outputs, inputs);
  BlockSettings s;
  bool delayFromSettings = false;
  // A side whose separation neither an option nor the settings file gives
  // (a file that gives no position at all has its own warning).
  std::array<bool, 2> sepMissing = {!o.sepLeft, !o.sepRight};
  if (!o.settingsPath.empty()) {
    const FileSettings file = ReadSettingsFile(o.settingsPath);
    s = file.positions;
    for (int side = 0; side < 2; ++side) {
      if (file.separationStored[side] || !file.warnings.empty()) sepMissing[side] = false;
    }
    for (const std::string& n : file.notes) messages(DemodMessage::kNote, "note: " + n);
    for (const std::string& w : file.warnings) messages(DemodMessage::kWarning, "warning: " + w);
    // As the window takes them; --sum-delay wins, --align starts from them.
    for (int side = 0; side < 2; ++side) {
      if (file.chain.sumDelay[side] && !o.sumDelayGiven) {
        o.chain.sumDelay[side] = *file.chain.sumDelay[side];
        delayFromSettings = true;
      }
    }
    if (file.chain.wide) o.chain.wide = true;
    if (!o.diffPathGiven) ApplyStoredDiffPath(file.chain, o.chain.diffPath);
  }
  if (!o.noAuto && !o.autoMeasure && (sepMissing[0] || sepMissing[1])) {
    const bool both = sepMissing[0] && sepMissing[1];
    messages(DemodMessage::kWarning,
             std::string("warning: separation ") +
                 (both            ? "left and right stay"
                  : sepMissing[0] ? "left stays"
                                  : "right stays") +
                 " 0 (not given" + (o.settingsPath.empty() ? "" : ", nor in the settings file") +
                 "): front and rear get the same difference signal; give " +
                 (both            ? "--sep-left and --sep-right"
                  : sepMissing[0] ? "--sep-left"
                                  : "--sep-right") +
                 ", or --auto to measure (--no-auto keeps 0 without this warning)");
  }
  if (o.threshold) s.threshold = *o.threshold;
  if (o.preGain) s.preGain = *o.preGain;
  if (o.sepLeft) s.sepL = *o.sepLeft;
  if (o.sepRight) s.sepR = *o.sepRight;

  InputFile file(o.input, o.allowTruncated, hooks.cancelled);
  TransferSource in(file);
  if (in.lengthKnown()) {
    CheckOutputFits(o.output, kind, in.frames(), 4);
    if (!o.tracks.empty()) CheckSideHoldsTracks(o.tracks, in.frames());
  }

  // A stream is read once: the start that the measurements read is kept in
  // memory and demodulated again from there.
  const bool stream = !file.seekable();
  Stretch streamStart{0, 0};
  if (stream && (o.autoMeasure || o.align)) {
    streamStart.frames = static_cast<int64_t>(
        (o.autoSeconds > 0 ? o.autoSeconds : kStreamAutoSeconds) * kSampleRate);
    if (in.lengthKnown()) streamStart.frames = std::min(streamStart.frames, in.frames());
    in.KeepStart(streamStart.frames);
  }

  // Measuring, each side's alignment too unless a sum delay is given.
  const bool align = o.align || (o.autoMeasure && !o.sumDelayGiven && !delayFromSettings);
  const Stretch alignStretch =
      !align ? Stretch{}
      : stream
          ? streamStart
          : AutoStretch(in.MeasureLength(hooks), o.autoSeconds > 0 ? o.autoSeconds : kAlignSeconds);
  std::optional<std::array<AlignmentEstimate, 2>> found;
  if (o.autoMeasure) {
    const Stretch stretch =
        stream ? streamStart : AutoStretch(in.MeasureLength(hooks), o.autoSeconds);
    // Without a carrier the measures are noise: what is not given stays as it was.
    const MeasuredDefaults d = MeasureDefaults(
        s, {o.threshold.has_value(), {o.sepLeft.has_value(), o.sepRight.has_value()}},
        [&](const BlockSettings& at) { return Measure(in, stretch, at, o, hooks, "threshold"); },
        [&](const BlockSettings& at) {
          const Terms t = MeasureTerms(in, stretch, false, at, o, hooks);
          return SeparationFound{t.run, t.separation};
        });
    s = d.settings;
    const bool noCarrier = d.noCarrier;
    const int64_t measured = d.frames >= 0 ? d.frames : stretch.frames;
    if (d.sideWithoutSum) {
      const std::string note =
          CFormat("note: a side without sum signal between %g and %g Hz keeps its separation",
                  SeparationMeter::kLowHz, SeparationMeter::kHighHz);
      messages(DemodMessage::kNote, note);
    }
    // The alignment over its own stretch, with the threshold in force.
    if (align && !noCarrier) found = MeasureTerms(in, alignStretch, true, s, o, hooks).alignment;
    const std::string line = CFormat(
        "auto (%.1f s%s): %sthreshold %d, separation left %d, right %d%s",
        static_cast<double>(measured) / kSampleRate,
        stream                    ? " from the start of the stream, kept in memory"
        : measured == in.frames() ? ", whole file"
                                  : " from the middle",
        noCarrier ? "no carrier found, nothing measured: " : "", s.threshold, s.sepL, s.sepR,
        o.autoByDefault && !noCarrier ? " (measured as no position was given; --no-auto keeps 0)"
                                      : "");
    messages(DemodMessage::kResult, line);
  } else if (align) {
    found = MeasureTerms(in, alignStretch, true, s, o, hooks).alignment;
  }
  ChainOptions chain = o.chain;
  if (found) {
    NoteDeclinedSides(*found, messages);
    chain.sumDelay = AlignedDelays(*found);
    messages(DemodMessage::kResult, AlignmentLine(*found));
  }

  std::unique_ptr<OutputFile> output;
  std::unique_ptr<TrackWriter> tracks;
  if (o.tracks.empty()) {
    output = std::make_unique<OutputFile>(o.output, 4);
    output->SetTags(ResultTags(file.tags(), s, o, chain));
  } else {
    tracks = std::make_unique<TrackWriter>(o.tracks, ResultTags(file.tags(), s, o, chain));
  }
  std::unique_ptr<LogFile> log;
  if (!o.logPath.empty()) log = std::make_unique<LogFile>(o.logPath);

  DemodBank bank(chain);
  bank.carrierGate = o.gate;
  bank.logEnabled = log != nullptr;
  HalfFeeder feeder(bank, s, SideThreads::kTwo, log.get());
  HalfPipeline pipeline(feeder);
  RunMeasurement m;
  WrapCount wraps(s.preGain);
  in.Seek(0);
  const double cpuStart = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  hooks.Begin("demod", std::max<int64_t>(in.frames(), 0));
  // To the announced end, or to the end of a stream of unknown length.
  const int64_t done = pipeline.Run({
                                        [&](uint8_t* capture) {
                                          const int32_t got = in.ReadCapture(capture, kHalfFrames);
                                          wraps.Add(capture, got);
                                          return got;
                                        },
                                        [&](const uint8_t* playback, int32_t frames) {
                                          if (output) {
                                            output->WriteBytes(playback, frames);
                                          } else {
                                            tracks->WriteBytes(playback, frames);
                                          }
                                        },
                                        [&](int64_t before, int32_t got) {
                                          if (!OutputFits(kind, before + got, 4))
                                            CheckOutputFits(o.output, kind, before + got, 4);
                                        },
                                        [&](const BlockResult& r, int32_t got) {
                                          m.Add(r, got);
                                          if (log) log->CheckWritten();
                                          hooks.Progress(m.frames());
                                          hooks.ThrowIfCancelled();
                                        },
                                    },
                                    hooks);
  if (done == 0) throw Failure(in.path() + " holds no sound frames");
  hooks.End();
  // Not hidden by --quiet: the result is four channels of one stereo signal.
  if (m.NoCarrier()) messages(DemodMessage::kWarning, NoCarrierWarning(in.path(), m));
  if (const std::string w = WrapWarning(wraps); !w.empty()) messages(DemodMessage::kWarning, w);
  if (file.truncatedFrom() >= 0) {
    messages(DemodMessage::kWarning,
             "warning: " + in.path() + " is truncated: its header announces " +
                 std::to_string(file.truncatedFrom()) + " frames; the " +
                 std::to_string(file.frames()) + " present were demodulated");
  }
  // Every output complete and checked before any of them replaces a file.
  if (output) output->Finish();
  if (tracks) tracks->Finish();
  if (log) log->Finish();
  hooks.ThrowIfCancelled();
  std::vector<TempFile*> results =
      tracks ? tracks->temps() : std::vector<TempFile*>{&output->temp()};
  results.push_back(log ? &log->temp() : nullptr);
  hooks.BeforeInstall();
  InstallAll(results);
  DemodResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.cpuSeconds = CpuSeconds() - cpuStart;
  result.converted = in.converted();
  result.inputRate = in.inputRate();
  result.measured = m;
  result.settings = s;
  result.chain = chain;
  result.alignment = found;
  return result;
}

}  // namespace quadrion::offline
