// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_measures.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "demod/demod_bank.h"
#include "demod/half_decoder.h"
#include "demod/stream_format.h"
#include "offline/alignment_pass.h"
#include "offline/carrier_power_pass.h"
#include "offline/chain_text.h"
#include "offline/demod_model.h"
#include "offline/lower_rate_trace.h"
#include "offline/measured_defaults.h"
#include "offline/pre_gain.h"
#include "offline/read_ahead_pass.h"
#include "settings/number_text.h"

namespace quadrion::offline {

using namespace io;

namespace {

// Measured from the start of a stream when --auto-seconds does not say.
constexpr double kStreamAutoSeconds = 30.0;
// --align measures the --auto-seconds stretch, or this much from the middle.
constexpr double kAlignSeconds = kModelStretchSeconds;

// --auto-seconds measures the middle of the file: lead-in and run-out grooves
// carry the carrier but no music.
Stretch AutoStretch(int64_t total, double seconds) {
  if (seconds <= 0) return {0, total};
  const auto wanted = static_cast<int64_t>(seconds * kSampleRate);
  if (wanted >= total) return {0, total};
  return {(total - wanted) / 2, wanted};
}

// What a pass over each side's sum and difference terms found.
struct Terms {
  RunMeasurement run;
  std::array<std::optional<int32_t>, 2> separation;  // none without sum signal
  std::array<std::optional<double>, 2> balance;      // before rounding
  int32_t inputPeak = 0;
  std::array<AlignmentEstimate, 2> alignment;  // when asked for
  std::array<int64_t, 2> leftOut{};            // frames of drop-outs and clicks, and after
  std::array<bool, 2> pannedEdge{};            // read where a panned source reaches front or rear
  std::array<bool, 2> pannedOnly{};            // one fixed ratio throughout: declined
};

// The alignment a terms pass measures beside the separations: over `stretch`
// (frames of the input), which must lie inside the pass's.
struct AlignAlong {
  bool wanted = false;
  Stretch stretch;
};

// The passes over one input with one chain set-up (the options' chain,
// gate and threads), each on a fresh chain and on the threads of the final
// pass, each half read while the one before runs.
class MeasurePasses {
 public:
  MeasurePasses(TransferSource& in, const DemodOptions& o, const RunHooks& hooks)
      : in_(in), chain_(o.chain), gate_(o.gate), threads_(o.sideThreads), hooks_(hooks) {}

  // The carrier power at `settings` over `stretch`: all the threshold needs.
  RunMeasurement CarrierPower(const Stretch& stretch, const BlockSettings& settings) const {
    CarrierPowerPass pass(settings, chain_, gate_);
    RunMeasurement m;
    Read(
        stretch, "threshold", m, {},
        [&](int side, const uint8_t* capture, int32_t got, int) {
          pass.RunSide(side, capture, got);
        },
        [&](int32_t got) { return pass.FinishHalf(got); });
    return m;
  }

  // The terms over `stretch`: each side's separation, and its alignment when
  // `along` asks (alone, without `separate`).
  Terms TermsOf(const Stretch& stretch, const BlockSettings& settings, const AlignAlong& along,
                bool separate = true) const {
    AlignmentPass pass(settings, chain_, gate_, {separate, along.wanted});
    if (along.wanted) {
      const int64_t from = along.stretch.start - stretch.start;
      pass.AlignOver(from + kSettleFrames,
                     along.stretch.frames < 0 ? INT64_MAX : from + along.stretch.frames);
    }
    // Another meter of the terms joins the pass here (AlignmentPass::AddMeter).
    Terms t;
    Read(
        stretch, separate ? "separation" : "alignment", t.run,
        [&](const uint8_t* capture, int32_t got, int slot) {
          t.inputPeak = PeakMagnitude(capture, got, t.inputPeak);
          pass.LookAt(capture, got, slot);
        },
        [&](int side, const uint8_t* capture, int32_t got, int slot) {
          pass.RunSide(side, capture, got, slot);
        },
        [&](int32_t got) { return pass.FinishHalf(got); });
    for (int side = 0; side < 2; ++side) {
      t.separation[side] = pass.separation(side).Position();
      t.balance[side] = pass.separation(side).Ratio();
      t.leftOut[side] = pass.separation(side).leftOut();
      t.pannedEdge[side] = pass.separation(side).FromPannedEdge();
      t.pannedOnly[side] = pass.separation(side).PannedOnly();
    }
    if (along.wanted) t.alignment = pass.Estimates();
    return t;
  }

 private:
  // The one reader of every pass: each half of `stretch` read, the lower rate
  // traced, looked at, then its sides run on the workers while the next is read.
  void Read(const Stretch& stretch, const char* stage, RunMeasurement& m,
            const ReadAheadPass::LookStep& look, const ReadAheadPass::SideStep& side,
            const std::function<BlockResult(int32_t)>& finish) const {
    LowerRateTrace trace;
    ReadAheadPass pass(threads_, look, side,
                       [&](const uint8_t*, int32_t got) { m.Add(finish(got), got); });
    std::vector<uint8_t> capture(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes);
    ReadStretch(in_, stretch, capture.data(), EarlyEnd::kStreamMayStop, stage, hooks_,
                [&](int32_t got) {
                  trace.AddCapture(capture.data(), got);
                  pass.Take(capture.data(), got);
                });
    pass.Finish();
    m.SetLowerRate(trace.Found());
  }

  TransferSource& in_;
  ChainOptions chain_;
  bool gate_;
  SideThreads threads_;
  const RunHooks& hooks_;
};

void NoteDeclinedSides(const std::array<AlignmentEstimate, 2>& found,
                       const DemodMessages& messages) {
  for (int side = 0; side < 2; ++side) {
    if (!found[side].delay) {
      messages(DemodMessage::kNote, "note: " + NoAlignmentNote(side, found));
    }
  }
}

// Whether each side's alignment is measured: when asked, with --auto unless a
// sum delay is given, and for the sides a settings file lacks (a calibration
// from bands of one frequency, or the window's own keys alone), not 44.
bool AlignWanted(const GivenChain& g, const DemodMessages& messages) {
  const DemodOptions& o = g.options;
  const bool settingsLackDelay = !o.settingsPath.empty() && !o.noAuto && !o.sumDelayGiven &&
                                 !(g.sideDelayFromSettings[0] && g.sideDelayFromSettings[1]);
  if (settingsLackDelay && !o.align) {
    messages(DemodMessage::kNote,
             std::string("note: the settings file holds no sum delay for ") +
                 (g.sideDelayFromSettings[0]   ? "the right side"
                  : g.sideDelayFromSettings[1] ? "the left side"
                                               : "either side") +
                 " (SumDelayLeft, SumDelayRight): it is measured from the input");
  }
  return o.align || settingsLackDelay ||
         (o.autoMeasure && !o.sumDelayGiven && !g.delayFromSettings);
}

// What --auto found over its stretch.
struct Positions {
  MeasuredDefaults defaults;
  BlockSettings settings;  // the defaults', a side without carrier at kStereoSumSeparation
  bool noCarrier = false;
  int64_t frames = 0;  // measured
  std::array<int64_t, 2> leftOut{};
  std::array<bool, 2> pannedEdge{};
};

// The last terms pass of --auto, with the alignment it measured along.
struct SharedTerms {
  BlockSettings settings;
  std::array<AlignmentEstimate, 2> alignment;
};

Positions MeasurePositions(const MeasurePasses& passes, const Stretch& stretch,
                           const AlignAlong& along, const GivenChain& g,
                           std::optional<SharedTerms>& shared) {
  const DemodOptions& o = g.options;
  Positions p;
  // Without a carrier the measures are noise: what is not given stays as it was.
  p.defaults = MeasureDefaults(
      g.settings,
      {o.threshold.has_value(),
       {o.sepLeft.has_value(), o.sepRight.has_value()},
       o.preGain.has_value()},
      [&](const BlockSettings& at) { return passes.CarrierPower(stretch, at); },
      [&](const BlockSettings& at) {
        const Terms t = passes.TermsOf(stretch, at, along);
        p.leftOut = t.leftOut;
        p.pannedEdge = t.pannedEdge;
        if (along.wanted) shared = SharedTerms{at, t.alignment};
        return SeparationFound{t.run, t.separation, t.balance, t.inputPeak, t.pannedOnly};
      });
  const MeasuredDefaults& d = p.defaults;
  p.settings = d.settings;
  p.noCarrier = d.noCarrier;
  // Without a carrier the record is played as stereo: no difference, and
  // each output its side's sum.
  if (p.noCarrier) {
    if (!o.sepLeft) p.settings.sepL = kStereoSumSeparation;
    if (!o.sepRight) p.settings.sepR = kStereoSumSeparation;
  }
  p.frames = d.frames >= 0 ? d.frames : stretch.frames;
  return p;
}

// The notes and warnings of what --auto found.
void NotePositions(const Positions& p, const DemodMessages& messages) {
  const MeasuredDefaults& d = p.defaults;
  for (int side = 0; side < 2; ++side) {
    const std::string note = SeparationFallbackNote(side, d);
    if (!note.empty()) messages(DemodMessage::kNote, "note: " + note);
  }
  if (const std::string note = LeftOutNote(p.leftOut); !note.empty() && !p.noCarrier) {
    messages(DemodMessage::kNote, note);
  }
  for (const std::string& w : RangeWarnings(d)) messages(DemodMessage::kWarning, w);
  for (int side = 0; side < 2; ++side) {
    if (p.pannedEdge[side] && !p.noCarrier && d.doubt[side] == SeparationDoubt::kNone) {
      messages(DemodMessage::kNote,
               std::string("note: the ") + (side == 0 ? "left" : "right") +
                   " side's front and rear share a panned source: its separation is read "
                   "where the pan reaches front or rear");
    }
  }
}

// The result line of --auto: "auto (4.0 s, whole file): threshold ...".
std::string AutoLine(const Positions& p, bool stream, int64_t inputFrames, const DemodOptions& o) {
  const BlockSettings& s = p.settings;
  return CFormat("auto (%.1f s%s): %sthreshold %d, %sseparation left %d, right %d%s",
                 static_cast<double>(p.frames) / kSampleRate,
                 stream                    ? " from the start of the stream, kept in memory"
                 : p.frames == inputFrames ? ", whole file"
                                           : " from the middle",
                 p.noCarrier ? "no carrier found, nothing measured: " : "", s.threshold,
                 PreGainText(p.defaults).c_str(), s.sepL, s.sepR,
                 p.noCarrier       ? ", gate off: played as stereo"
                 : o.autoByDefault ? " (measured as no position was given; --no-auto keeps 0)"
                                   : "");
}

// The chain with the sum delays `found` (when measured), a side the settings
// file gives keeping its own unless --align.
ChainOptions AlignedChain(const std::optional<std::array<AlignmentEstimate, 2>>& found,
                          const GivenChain& g, const DemodMessages& messages) {
  const DemodOptions& o = g.options;
  ChainOptions chain = o.chain;
  if (found) {
    NoteDeclinedSides(*found, messages);
    chain.sumDelay = AlignedDelays(*found);
    for (int side = 0; side < 2; ++side) {
      if (g.sideDelayFromSettings[side] && !o.align) chain.sumDelay[side] = o.chain.sumDelay[side];
    }
    messages(DemodMessage::kResult, AlignmentLine(*found));
  }
  return chain;
}

}  // namespace

Stretch KeepMeasuredStart(TransferSource& in, bool stream, const DemodOptions& o) {
  Stretch start{0, 0};
  if (stream && (o.autoMeasure || o.align)) {
    start.frames = static_cast<int64_t>((o.autoSeconds > 0 ? o.autoSeconds : kStreamAutoSeconds) *
                                        kSampleRate);
    if (in.lengthKnown()) start.frames = std::min(start.frames, in.frames());
    in.KeepStart(start.frames);
  }
  return start;
}

MeasuredChain MeasureOnInput(TransferSource& in, bool stream, const Stretch& streamStart,
                             const GivenChain& given, const RunHooks& hooks,
                             const DemodMessages& messages) {
  // The difference path's model first: the positions and delays are measured through it.
  std::optional<ModelChoice> model;
  if (ModelWanted(given)) {
    const double seconds =
        given.options.autoSeconds > 0 ? given.options.autoSeconds : kAlignSeconds;
    model =
        ChooseModelOnInput(in, stream ? streamStart : AutoStretch(in.MeasureLength(hooks), seconds),
                           given, hooks, messages);
  }
  const GivenChain g = model ? WithModel(given, *model) : given;
  const DemodOptions& o = g.options;
  const MeasurePasses passes(in, o, hooks);
  const bool align = AlignWanted(g, messages);
  const Stretch alignStretch =
      !align ? Stretch{}
      : stream
          ? streamStart
          : AutoStretch(in.MeasureLength(hooks), o.autoSeconds > 0 ? o.autoSeconds : kAlignSeconds);
  // The alignment alone, when no terms pass of --auto measured it along.
  const auto alignAlone = [&](const BlockSettings& settings) {
    return passes.TermsOf(alignStretch, settings, {true, alignStretch}, false).alignment;
  };
  MeasuredChain r;
  r.settings = g.settings;
  if (o.autoMeasure) {
    const Stretch stretch =
        stream ? streamStart : AutoStretch(in.MeasureLength(hooks), o.autoSeconds);
    // The alignment's stretch lies inside the positions' (the middle of the
    // file, or the same): their terms pass measures it along, on a chain that
    // has run since the positions' start. That differs from a chain started
    // at the alignment's own start only in what the start leaves in the
    // recursive filters and in the faults' running levels, after the frames
    // it lets settle.
    const AlignAlong along{align, alignStretch};
    std::optional<SharedTerms> shared;
    const Positions p = MeasurePositions(passes, stretch, along, g, shared);
    r.settings = p.settings;
    r.stereoSum = p.noCarrier;
    NotePositions(p, messages);
    // The alignment over its own stretch, with the threshold in force.
    if (align && !p.noCarrier) {
      const bool measuredAlong = shared && shared->settings.threshold == r.settings.threshold &&
                                 shared->settings.preGain == r.settings.preGain;
      r.alignment = measuredAlong ? shared->alignment : alignAlone(r.settings);
    }
    messages(DemodMessage::kResult, AutoLine(p, stream, in.frames(), o));
  } else if (align) {
    r.alignment = alignAlone(r.settings);
  }
  r.chain = AlignedChain(r.alignment, g, messages);
  // Outside the specified chain no output word wraps, and the paths carry the
  // bits of a 24-bit transfer.
  r.chain.saturate = !o.noAuto;
  r.chain.fineWords = !o.noAuto;
  r.model = model;
  return r;
}

}  // namespace quadrion::offline
