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
  HalfFeeder feeder(bank, settings, o.sideThreads);
  RunMeasurement m;
  LowerRateTrace trace;
  ReadStretch(in, stretch, feeder.capture(), EarlyEnd::kStreamMayStop, stage, hooks,
              [&](int32_t got) {
                trace.AddCapture(feeder.capture(), got);
                m.Add(feeder.Run(got), got);
              });
  m.SetLowerRate(trace.Found());
  return m;
}

// --align measures the --auto-seconds stretch, or this much from the middle.
constexpr double kAlignSeconds = 60.0;

// What a pass over each side's sum and difference terms found.
struct Terms {
  RunMeasurement run;
  std::array<std::optional<int32_t>, 2> separation;  // none without sum signal
  std::array<std::optional<double>, 2> balance;      // before rounding
  int32_t inputPeak = 0;
  std::array<AlignmentEstimate, 2> alignment;  // when asked for
  std::array<int64_t, 2> leftOut{};            // frames of drop-outs and clicks, and after
  std::array<bool, 2> pannedEdge{};            // read where a panned source reaches front or rear
};

// The pass of the terms over a stretch: with `align` each side's alignment,
// else its separation.
Terms MeasureTerms(TransferSource& in, const Stretch& stretch, bool align,
                   const BlockSettings& settings, const DemodOptions& o, const RunHooks& hooks) {
  AlignmentPass pass(settings, o.chain, o.gate, align);
  Terms t;
  LowerRateTrace trace;
  ReadStretch(in, stretch, pass.capture(), EarlyEnd::kStreamMayStop,
              align ? "alignment" : "separation", hooks, [&](int32_t got) {
                trace.AddCapture(pass.capture(), got);
                t.inputPeak = PeakMagnitude(pass.capture(), got, t.inputPeak);
                t.run.Add(pass.Run(got), got);
              });
  t.run.SetLowerRate(trace.Found());
  for (int side = 0; side < 2; ++side) {
    t.separation[side] = pass.separation(side).Position();
    t.balance[side] = pass.separation(side).Ratio();
    t.leftOut[side] = pass.separation(side).leftOut();
    t.pannedEdge[side] = pass.separation(side).FromPannedEdge();
  }
  if (align) t.alignment = pass.Estimates();
  return t;
}

// The stretch the transfer checks read, from the middle of the file.
constexpr double kCheckSeconds = 20.0;

// What the checks found that an option given would undo.
void TransferWarnings(const TransferChecks& c, const DemodOptions& o,
                      const DemodMessages& messages) {
  if (c.Tilted() && !o.eqGiven && !o.pickupGiven) {
    messages(DemodMessage::kWarning,
             CFormat("warning: the carrier band falls from 23 to 37 kHz (by %.1f dB left, %.1f dB "
                     "right) and the carrier is only %.1f / %.1f dB above the baseband: the "
                     "transfer looks made through an RIAA phono preamp (give --input-eq riaa) or "
                     "with a displacement pick-up (give --pickup displacement)",
                     c.tiltDb[0], c.tiltDb[1], c.carrierToBaseDb[0], c.carrierToBaseDb[1]));
  }
  if (c.InvertedWall() && !o.invertGiven) {
    messages(DemodMessage::kWarning,
             CFormat("warning: the walls' bass below %.0f Hz is in opposite phase (correlation "
                     "%.2f), as music's is not: one wall looks inverted, which swaps its front and "
                     "rear; give --invert left or --invert right (the signal cannot tell which)",
                     TransferChecks::kBassHz, c.bassCorrelation));
  }
}

void NoteDeclinedSides(const std::array<AlignmentEstimate, 2>& found,
                       const DemodMessages& messages) {
  for (int side = 0; side < 2; ++side) {
    if (!found[side].delay) {
      messages(DemodMessage::kNote, "note: " + NoAlignmentNote(side, found));
    }
  }
}

// The transfer's tags, and in the software field what made the result.
SoundTags ResultTags(SoundTags tags, const BlockSettings& s, const DemodOptions& o,
                     const ChainOptions& chain, const InputConditioning& conditioning) {
  std::string software = CFormat(
      "%s %s demod: threshold %d, pre-gain %d, separation left %d, right %d, "
      "gate %s, sum delay %s",
      o.software.c_str(), kVersion, s.threshold, s.preGain, s.sepL, s.sepR, o.gate ? "on" : "off",
      SumDelayText(chain).c_str());
  if (const std::string c = ConditioningText(conditioning); !c.empty()) software += "; input: " + c;
  SetTag(tags, SF_STR_SOFTWARE, software);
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
  std::array<bool, 2> sideDelayFromSettings{};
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
        sideDelayFromSettings[side] = true;
      }
    }
    if (file.chain.wide) o.chain.wide = true;
    if (!o.diffPathGiven) ApplyStoredDiffPath(file.chain, o.chain.diffPath);
  }
  if (o.noAuto && (sepMissing[0] || sepMissing[1])) {
    messages(DemodMessage::kWarning,
             std::string("warning: --no-auto without ") +
                 (sepMissing[0] && sepMissing[1] ? "--sep-left and --sep-right"
                  : sepMissing[0]                ? "--sep-left"
                                                 : "--sep-right") +
                 ": separation 0, front and rear alike (0 dB apart); give the positions for a "
                 "script, or leave --no-auto out to measure them");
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
                 ", or --auto to measure");
  }
  if (o.threshold) s.threshold = *o.threshold;
  if (o.preGain) s.preGain = *o.preGain;
  if (o.sepLeft) s.sepL = *o.sepLeft;
  if (o.sepRight) s.sepR = *o.sepRight;

  InputFile file(o.input, o.allowTruncated, hooks.cancelled);
  InputConditioning conditioning = o.conditioning;
  std::optional<TransferChecks> checks;
  bool speedDetected = false;
  bool wideChosen = false;
  const bool chooseBand =
      o.autoByDefault && !o.bandGiven && !o.sumDelayGiven && o.settingsPath.empty();
  // What the checks found: warnings and the band of a first run; a stream's
  // speed is warned of (it cannot be read again at another rate).
  const auto takeChecks = [&](const TransferChecks& c, bool isFile) {
    checks = c;
    TransferWarnings(c, o, messages);
    // A first run with nothing given takes the wide band where the noise allows it.
    if (chooseBand && c.WideAllowed()) {
      o.chain.wide = true;
      wideChosen = true;
    }
    if (!o.speedGiven && c.HalfSpeed() && !isFile) {
      messages(DemodMessage::kWarning,
               "warning: the carrier lies at 15 kHz and none at 30 kHz: the record looks "
               "played at half speed; give --half-speed");
    }
  };
  // How the transfer was made, looked for on the input; never on the
  // specified chain. A file is read at its own rate first.
  if (!o.noAuto && file.seekable()) {
    TransferSource probe(file, conditioning.speed);
    ConditioningFilter probeFilter(conditioning);
    if (conditioning.Filters()) probe.SetFilter(&probeFilter);
    TransferChecks c = CheckTransfer(probe, {0, -1}, kCheckSeconds, hooks);
    file.Seek(0);
    // Found at half speed: the rest is judged on the input read at its speed.
    if (!o.speedGiven && c.HalfSpeed()) {
      InputConditioning half = conditioning;
      half.speed = 0.5;
      TransferSource relabelled(file, half.speed);
      ConditioningFilter halfFilter(half);
      if (half.Filters()) relabelled.SetFilter(&halfFilter);
      const TransferChecks atSpeed = CheckTransfer(relabelled, {0, -1}, kCheckSeconds, hooks);
      file.Seek(0);
      takeChecks(atSpeed, true);
      conditioning.speed = 0.5;
      speedDetected = true;
      messages(DemodMessage::kResult,
               "transfer: the carrier lies at 15 kHz and none at 30 kHz: played at half speed, "
               "read at twice its rate (--speed 1 reads it as it is)");
    } else {
      takeChecks(c, true);
    }
  }
  TransferSource in(file, conditioning.speed);
  ConditioningFilter filter(conditioning);
  if (conditioning.Filters()) in.SetFilter(&filter);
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

  // A stream's checks read the start it keeps.
  if (stream && !o.noAuto && streamStart.frames > 0) {
    takeChecks(CheckTransfer(in, streamStart, 1e9, hooks), false);
  }

  // Measuring, each side's alignment too unless a sum delay is given. A
  // settings file without one (a calibration from bands of one frequency, or
  // the window's own keys alone) has the sides it lacks measured, not 44.
  const bool settingsLackDelay = !o.settingsPath.empty() && !o.noAuto && !o.sumDelayGiven &&
                                 !(sideDelayFromSettings[0] && sideDelayFromSettings[1]);
  if (settingsLackDelay && !o.align) {
    messages(DemodMessage::kNote,
             std::string("note: the settings file holds no sum delay for ") +
                 (sideDelayFromSettings[0]   ? "the right side"
                  : sideDelayFromSettings[1] ? "the left side"
                                             : "either side") +
                 " (SumDelayLeft, SumDelayRight): it is measured from the input");
  }
  const bool align =
      o.align || settingsLackDelay || (o.autoMeasure && !o.sumDelayGiven && !delayFromSettings);
  const Stretch alignStretch =
      !align ? Stretch{}
      : stream
          ? streamStart
          : AutoStretch(in.MeasureLength(hooks), o.autoSeconds > 0 ? o.autoSeconds : kAlignSeconds);
  std::optional<std::array<AlignmentEstimate, 2>> found;
  bool stereoSum = false;
  if (o.autoMeasure) {
    const Stretch stretch =
        stream ? streamStart : AutoStretch(in.MeasureLength(hooks), o.autoSeconds);
    // Without a carrier the measures are noise: what is not given stays as it was.
    std::array<int64_t, 2> leftOut{};
    std::array<bool, 2> pannedEdge{};
    const MeasuredDefaults d = MeasureDefaults(
        s,
        {o.threshold.has_value(),
         {o.sepLeft.has_value(), o.sepRight.has_value()},
         o.preGain.has_value()},
        [&](const BlockSettings& at) { return Measure(in, stretch, at, o, hooks, "threshold"); },
        [&](const BlockSettings& at) {
          const Terms t = MeasureTerms(in, stretch, false, at, o, hooks);
          leftOut = t.leftOut;
          pannedEdge = t.pannedEdge;
          return SeparationFound{t.run, t.separation, t.balance, t.inputPeak};
        });
    s = d.settings;
    const bool noCarrier = d.noCarrier;
    // Without a carrier the record is played as stereo: no difference, and
    // each output its side's sum.
    if (noCarrier) {
      stereoSum = true;
      if (!o.sepLeft) s.sepL = kStereoSumSeparation;
      if (!o.sepRight) s.sepR = kStereoSumSeparation;
    }
    const int64_t measured = d.frames >= 0 ? d.frames : stretch.frames;
    for (int side = 0; side < 2; ++side) {
      const std::string note = SeparationFallbackNote(side, d);
      if (!note.empty()) messages(DemodMessage::kNote, "note: " + note);
    }
    if (const std::string note = LeftOutNote(leftOut); !note.empty() && !noCarrier) {
      messages(DemodMessage::kNote, note);
    }
    for (const std::string& w : RangeWarnings(d)) messages(DemodMessage::kWarning, w);
    for (int side = 0; side < 2; ++side) {
      if (pannedEdge[side] && !noCarrier && d.doubt[side] == SeparationDoubt::kNone) {
        messages(DemodMessage::kNote,
                 std::string("note: the ") + (side == 0 ? "left" : "right") +
                     " side's front and rear share a panned source: its separation is read "
                     "where the pan reaches front or rear");
      }
    }
    // The alignment over its own stretch, with the threshold in force.
    if (align && !noCarrier) found = MeasureTerms(in, alignStretch, true, s, o, hooks).alignment;
    const std::string line =
        CFormat("auto (%.1f s%s): %sthreshold %d, %sseparation left %d, right %d%s",
                static_cast<double>(measured) / kSampleRate,
                stream                    ? " from the start of the stream, kept in memory"
                : measured == in.frames() ? ", whole file"
                                          : " from the middle",
                noCarrier ? "no carrier found, nothing measured: " : "", s.threshold,
                PreGainText(d).c_str(), s.sepL, s.sepR,
                noCarrier         ? ", gate off: played as stereo"
                : o.autoByDefault ? " (measured as no position was given; --no-auto keeps 0)"
                                  : "");
    messages(DemodMessage::kResult, line);
  } else if (align) {
    found = MeasureTerms(in, alignStretch, true, s, o, hooks).alignment;
  }
  ChainOptions chain = o.chain;
  if (found) {
    NoteDeclinedSides(*found, messages);
    chain.sumDelay = AlignedDelays(*found);
    // A side the settings file gives keeps it.
    for (int side = 0; side < 2; ++side) {
      if (sideDelayFromSettings[side] && !o.align) chain.sumDelay[side] = o.chain.sumDelay[side];
    }
    messages(DemodMessage::kResult, AlignmentLine(*found));
  }

  std::unique_ptr<OutputFile> output;
  std::unique_ptr<TrackWriter> tracks;
  if (o.tracks.empty()) {
    output = std::make_unique<OutputFile>(o.output, 4);
    output->SetTags(ResultTags(file.tags(), s, o, chain, conditioning));
    if (const auto bext = file.broadcastInfo()) output->SetBroadcastInfo(*bext);
  } else {
    tracks =
        std::make_unique<TrackWriter>(o.tracks, ResultTags(file.tags(), s, o, chain, conditioning));
  }
  std::unique_ptr<LogFile> log;
  if (!o.logPath.empty()) log = std::make_unique<LogFile>(o.logPath);

  // Outside the specified chain no output word wraps.
  chain.saturate = !o.noAuto;
  DemodBank bank(chain);
  bank.carrierGate = o.gate && !stereoSum;
  bank.logEnabled = log != nullptr;
  DropoutWatch dropouts;
  std::vector<uint8_t> concealed(o.concealDropouts ? kHalfFrames * kPlaybackFrameBytes : 0);
  int64_t written = 0;
  HalfFeeder feeder(bank, s, o.sideThreads, log.get());
  HalfPipeline pipeline(feeder);
  RunMeasurement m;
  LowerRateTrace trace;
  WrapCount wraps(s.preGain);
  in.Seek(0);
  const double cpuStart = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  hooks.Begin("demod", std::max<int64_t>(in.frames(), 0));
  // To the announced end, or to the end of a stream of unknown length.
  const int64_t done =
      pipeline.Run({
                       [&](uint8_t* capture) {
                         const int32_t got = in.ReadCapture(capture, kHalfFrames);
                         wraps.Add(capture, got);
                         dropouts.Add(capture, got);
                         trace.AddCapture(capture, got);
                         if (got == 0) dropouts.Finish();
                         return got;
                       },
                       [&](const uint8_t* playback, int32_t frames) {
                         if (o.concealDropouts && !stereoSum) {
                           std::copy_n(playback, frames * kPlaybackFrameBytes, concealed.data());
                           dropouts.Conceal(concealed.data(), written, frames);
                           playback = concealed.data();
                         }
                         written += frames;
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
  // The specified chain looks for nothing on the input.
  if (!o.noAuto) m.SetLowerRate(trace.Found());
  // Not hidden by --quiet: the result is four channels of one stereo signal.
  if (m.NoCarrier()) {
    messages(DemodMessage::kWarning, NoCarrierWarning(in.path(), m));
  } else if (const std::string w = HeldSideWarning(m, s.threshold); !w.empty()) {
    messages(DemodMessage::kWarning, w);
  }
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
  result.cpuSeconds = o.sideBySide ? 0 : CpuSeconds() - cpuStart;
  result.converted = in.converted();
  result.inputRate = in.inputRate();
  result.findings = file.findings();
  result.measured = m;
  result.settings = s;
  result.chain = chain;
  result.alignment = found;
  result.conditioning = conditioning;
  result.speedDetected = speedDetected;
  result.wideChosen = wideChosen;
  result.bandLooked = chooseBand && checks;
  result.checks = checks;
  result.conditioningClipped = filter.clipped();
  for (int side = 0; side < 2; ++side) {
    result.clipped[2 * side] = bank.channel(side).clipped[0];
    result.clipped[2 * side + 1] = bank.channel(side).clipped[1];
  }
  result.stereoSum = stereoSum;
  if (!m.NoCarrier() && !stereoSum) result.dropouts = dropouts.spans();
  result.concealed = o.concealDropouts && !stereoSum;
  return result;
}

}  // namespace quadrion::offline
