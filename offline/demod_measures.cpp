// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_measures.h"

#include <algorithm>
#include <functional>
#include <string>

#include "demod/half_decoder.h"
#include "demod/stream_format.h"
#include "offline/alignment_pass.h"
#include "offline/chain_text.h"
#include "offline/frame_half.h"
#include "offline/lower_rate_trace.h"
#include "offline/measured_defaults.h"
#include "offline/pre_gain.h"
#include "settings/number_text.h"

namespace quadrion::offline {

using namespace io;

namespace {

// Measured from the start of a stream when --auto-seconds does not say.
constexpr double kStreamAutoSeconds = 30.0;
// --align measures the --auto-seconds stretch, or this much from the middle.
constexpr double kAlignSeconds = 60.0;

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
};

// The passes over one input with one chain set-up (the options' chain,
// gate and threads), each on a fresh chain, its output discarded.
class MeasurePasses {
 public:
  MeasurePasses(TransferSource& in, const DemodOptions& o, const RunHooks& hooks)
      : in_(in), chain_(o.chain), gate_(o.gate), threads_(o.sideThreads), hooks_(hooks) {}

  // The chain at `settings` over `stretch`.
  RunMeasurement Plain(const Stretch& stretch, const BlockSettings& settings) const {
    const std::unique_ptr<HalfDecoder> decoder = MakeDecoder({chain_, gate_, threads_});
    FrameHalf half;
    return Read(stretch, half.capture.data(), "threshold",
                [&](int32_t got) { return half.Decode(*decoder, got, settings); });
  }

  // The terms over `stretch`: with `align` each side's alignment, else its separation.
  Terms TermsOf(const Stretch& stretch, const BlockSettings& settings, bool align) const {
    AlignmentPass pass(settings, chain_, gate_, align);
    Terms t;
    t.run = Read(
        stretch, pass.capture(), align ? "alignment" : "separation",
        [&](int32_t got) { return pass.Run(got); },
        [&](int32_t got) { t.inputPeak = PeakMagnitude(pass.capture(), got, t.inputPeak); });
    for (int side = 0; side < 2; ++side) {
      t.separation[side] = pass.separation(side).Position();
      t.balance[side] = pass.separation(side).Ratio();
      t.leftOut[side] = pass.separation(side).leftOut();
      t.pannedEdge[side] = pass.separation(side).FromPannedEdge();
    }
    if (align) t.alignment = pass.Estimates();
    return t;
  }

 private:
  // The one reader of every pass: each half of `stretch` read into `capture`,
  // looked at, then run; the lower rate traced on the way.
  RunMeasurement Read(const Stretch& stretch, uint8_t* capture, const char* stage,
                      const std::function<HalfResult(int32_t)>& run,
                      const std::function<void(int32_t)>& look = {}) const {
    RunMeasurement m;
    LowerRateTrace trace;
    ReadStretch(in_, stretch, capture, EarlyEnd::kStreamMayStop, stage, hooks_, [&](int32_t got) {
      trace.AddCapture(capture, got);
      if (look) look(got);
      m.Add(run(got), got);
    });
    m.SetLowerRate(trace.Found());
    return m;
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

Positions MeasurePositions(const MeasurePasses& passes, const Stretch& stretch,
                           const GivenChain& g) {
  const DemodOptions& o = g.options;
  Positions p;
  // Without a carrier the measures are noise: what is not given stays as it was.
  p.defaults = MeasureDefaults(
      g.settings,
      {o.threshold.has_value(),
       {o.sepLeft.has_value(), o.sepRight.has_value()},
       o.preGain.has_value()},
      [&](const BlockSettings& at) { return passes.Plain(stretch, at); },
      [&](const BlockSettings& at) {
        const Terms t = passes.TermsOf(stretch, at, false);
        p.leftOut = t.leftOut;
        p.pannedEdge = t.pannedEdge;
        return SeparationFound{t.run, t.separation, t.balance, t.inputPeak};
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
                             const GivenChain& g, const RunHooks& hooks,
                             const DemodMessages& messages) {
  const DemodOptions& o = g.options;
  const MeasurePasses passes(in, o, hooks);
  const bool align = AlignWanted(g, messages);
  const Stretch alignStretch =
      !align ? Stretch{}
      : stream
          ? streamStart
          : AutoStretch(in.MeasureLength(hooks), o.autoSeconds > 0 ? o.autoSeconds : kAlignSeconds);
  MeasuredChain r;
  r.settings = g.settings;
  if (o.autoMeasure) {
    const Stretch stretch =
        stream ? streamStart : AutoStretch(in.MeasureLength(hooks), o.autoSeconds);
    const Positions p = MeasurePositions(passes, stretch, g);
    r.settings = p.settings;
    r.stereoSum = p.noCarrier;
    NotePositions(p, messages);
    // The alignment over its own stretch, with the threshold in force.
    if (align && !p.noCarrier) {
      r.alignment = passes.TermsOf(alignStretch, r.settings, true).alignment;
    }
    messages(DemodMessage::kResult, AutoLine(p, stream, in.frames(), o));
  } else if (align) {
    r.alignment = passes.TermsOf(alignStretch, r.settings, true).alignment;
  }
  r.chain = AlignedChain(r.alignment, g, messages);
  // Outside the specified chain no output word wraps.
  r.chain.saturate = !o.noAuto;
  return r;
}

}  // namespace quadrion::offline
