// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/transfer_analysis.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "demod/alignment_run.h"
#include "demod/demodulate_sample.h"
#include "demod/sample24.h"
#include "demod/stream_format.h"
#include "dsp/fir.h"
#include "dsp/wrap.h"
#include "io/error.h"
#include "offline/alignment_pass.h"
#include "offline/demod_model.h"
#include "offline/frame_half.h"
#include "offline/measured_defaults.h"
#include "offline/pre_gain.h"
#include "offline/read_stretch.h"
#include "offline/run_measurement.h"
#include "settings/number_text.h"

namespace quadrion::offline {
namespace {

// Measures a transfer by reading it several times from the same source: a first pass finds the
// length and the automatic threshold, a middle stretch picks the difference model, term passes
// give alignment and separation, and a last per-sample pass fills the interval table and the
// drop-out list. Order matters, since each stage uses settings found by those before it, and the
// last runs at the final threshold and pre-gain. The source must therefore be able to return to
// its start. Whole-transfer figures are merged from the intervals at the end.
constexpr int64_t kMinDropoutFrames = 96;  // 1 ms
// The largest positive 24-bit sample, 0x7FFFFF, sitting in the upper 24 bits of a 32-bit word; the
// low byte is zero, so full scale is below INT32_MAX.
constexpr int32_t kWordMax = 0x7FFFFF00;
constexpr int32_t kWordMin = INT32_MIN;

// One pass of the fast chain: the threshold Auto picks, and the length.
RunMeasurement AutoThreshold(io::TransferSource& in, const AnalyzeOptions& o, int32_t preGain,
                             const io::RunHooks& hooks, int64_t* frames) {
  const std::unique_ptr<HalfDecoder> decoder = MakeDecoder({o.chain});
  BlockSettings settings;
  settings.preGain = preGain;
  FrameHalf half;
  RunMeasurement m;
  LowerRateTrace trace;
  *frames = ReadStretch(in, {0, in.frames()}, half.capture.data(), EarlyEnd::kFailure, "threshold",
                        hooks, [&](int32_t got) {
                          trace.AddCapture(half.capture.data(), got);
                          m.Add(half.Decode(*decoder, got, settings), got);
                        });
  m.SetLowerRate(trace.Found());
  return m;
}

// The pass of the sum and difference terms: each side's alignment and separation.
SeparationFound MeasureTerms(io::TransferSource& in, int64_t frames, const AnalyzeOptions& o,
                             const BlockSettings& s, const io::RunHooks& hooks, TransferReport& r) {
  AlignmentPass pass(s, o.chain, true);
  SeparationFound found;
  ReadStretch(in, {0, frames}, pass.capture(), EarlyEnd::kFailure, "alignment", hooks,
              [&](int32_t got) {
                // The running peak goes in and comes back, so it covers the whole pass and not
                // just the last half.
                found.inputPeak = PeakMagnitude(pass.capture(), got, found.inputPeak);
                found.run.Add(pass.Run(got), got);
              });
  r.alignment = pass.Estimates();
  for (int side = 0; side < 2; ++side) {
    found.separation[side] = pass.separation(side).Position();
    found.balance[side] = pass.separation(side).Ratio();
    found.pannedOnly[side] = pass.separation(side).PannedOnly();
  }
  return found;
}

// `end` is exclusive. A run of 95 frames is dropped, one of 96 is reported.
void CloseRun(int side, int64_t start, int64_t end, std::vector<Dropout>& dropouts) {
  if (end - start >= kMinDropoutFrames) dropouts.push_back({side, start, end - start});
}

}  // namespace

// Sums and counts add while peaks take the larger, so a level computed after merging is weighted
// by frames, which averaging the intervals' dB values would not give.
void SideStretch::Merge(const SideStretch& o) {
  frames += o.frames;
  powerSum += o.powerSum;
  bandSquares += o.bandSquares;
  bandWrapped += o.bandWrapped;
  held += o.held;
  peakStep = std::max(peakStep, o.peakStep);
  basebandPeak = std::max(basebandPeak, o.basebandPeak);
  clipped += o.clipped;
}

// A sine's peak is sqrt(2) times its RMS. A band-pass output of peak 3276.8 has a mean square of
// about 5368709, which gives 3276.8 / 32768, or -20 dBFS. No frames or pure silence gives -200
// instead of the logarithm of zero.
double SideStretch::CarrierDb() const {
  const double meanSquare = frames ? bandSquares / static_cast<double>(frames) : 0;
  return meanSquare > 0 ? 20 * std::log10(std::sqrt(2 * meanSquare) / 32768.0) : -200.0;
}

double SideStretch::BasebandPeakDb() const {
  return basebandPeak > 0 ? 20 * std::log10(basebandPeak / 32768.0) : -200.0;
}

TransferReport AnalyzeTransfer(io::TransferSource& in, const AnalyzeOptions& o,
                               const io::RunHooks& hooks) {
  TransferReport r;
  r.input = in.path();  // "standard input" for -
  r.inputRate = in.inputRate();
  r.chain = o.chain;
  r.preGain = o.preGain.value_or(0);
  // This pass also sets r.frames, which bounds every later read, so it has to come first.
  const RunMeasurement fast = AutoThreshold(in, o, r.preGain, hooks, &r.frames);
  r.suggestedThreshold = fast.AutoThreshold();
  if (fast.NoCarrier()) r.noCarrierWarning = NoCarrierWarning(in.path(), fast);
  if (r.frames == 0) throw io::Failure(in.path() + " holds no sound frames");
  // The model first, on the stretch a plain demod chooses it on.
  {
    // A transfer shorter than the stretch is used whole, starting at frame 0; a longer one is read
    // from its middle.
    const int64_t frames = std::min(r.frames, kModelStretchFrames);
    BlockSettings at;
    at.preGain = r.preGain;
    if (o.threshold) at.threshold = *o.threshold;
    r.model = ChooseModelOnTransfer(in, {(r.frames - frames) / 2, frames}, at, o.chain, true,
                                    o.chain.diffPath, ModelBasis::kDefault, {}, hooks);
    r.chain.diffPath = r.model.model;
  }
  AnalyzeOptions chosen = o;
  chosen.chain.diffPath = r.model.model;
  // The suggestions as a plain demod measures them (offline/measured_defaults.h):
  // the separations at the threshold and pre-gain suggested with them.
  BlockSettings start;
  start.preGain = r.preGain;
  if (o.threshold) start.threshold = *o.threshold;
  // The first callback reuses the first pass when the pre-gain is unchanged, because that pass
  // depends on no other block setting; another pre-gain costs a new read. The second overwrites
  // r.alignment at each call, so the report keeps the last one's.
  const MeasuredDefaults d = MeasureDefaults(
      start, {o.threshold.has_value(), {false, false}, o.preGain.has_value()},
      [&](const BlockSettings& at) {
        int64_t frames = 0;
        return at.preGain == r.preGain ? fast : AutoThreshold(in, o, at.preGain, hooks, &frames);
      },
      [&](const BlockSettings& at) { return MeasureTerms(in, r.frames, chosen, at, hooks, r); },
      WithoutCarrier::kTakeMeasured);
  const BlockSettings& settings = d.settings;
  r.preGain = settings.preGain;
  r.suggestedPreGain = settings.preGain;
  r.largestPreGain = d.largestPreGain;
  // With a threshold given, the suggestion stays what the first pass picked, so the report holds
  // both the value in force and the automatic one.
  if (!o.threshold) r.suggestedThreshold = settings.threshold;
  r.threshold = settings.threshold;
  r.thresholdSuggested = !o.threshold;
  r.suggestedSeparation = {settings.sepL, settings.sepR};
  for (int side = 0; side < 2; ++side) r.separationNote[side] = SeparationFallbackNote(side, d);

  const double seconds = static_cast<double>(r.frames) / kSampleRate;
  // Chosen by length, the table stays within 60 rows of whole seconds: 30 s gives 1 s rows, 61 s
  // gives 2 s rows (31 of them), 600 s gives 10 s rows.
  const double interval =
      o.intervalSeconds > 0 ? o.intervalSeconds : std::max(1.0, std::ceil(seconds / 60));
  // At least one frame, since the row test below takes a remainder by this value.
  r.intervalFrames = std::max<int64_t>(1, std::llround(interval * kSampleRate));

  // The per-sample chain, for the values a block does not hand out.
  DemodBank bank(o.chain);
  std::array<std::unique_ptr<fir>, 2> baseband;
  for (auto& b : baseband) b = std::make_unique<fir>(kFirTaps, bank.qLpfAudio.data());
  // The chain's carrier band-pass again, in 64 bits: its true output, and
  // where the chain's 32-bit sum wraps.
  const std::array<int32_t, kFirTaps>& bandTable = o.chain.wide ? bank.qBpfWide : bank.qBpf30k;
  std::array<std::array<int32_t, kFirTaps>, 2> bandInput{};
  int bandAt = 0;
  const int32_t held2 = WrapMul(r.threshold, r.threshold);
  // A start of -1 means no run is open on that side; runEnd is one past its last held frame.
  std::array<int64_t, 2> runStart{-1, -1}, runEnd{};
  std::array<bool, 2> lastMeasured{};
  int32_t peakWord = 0;
  std::vector<uint8_t> capture(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes);
  int64_t n = 0;
  WrapCount wraps(r.preGain);
  ReadStretch(
      in, {0, r.frames}, capture.data(), EarlyEnd::kFailure, "analysis", hooks, [&](int32_t got) {
        wraps.Add(capture.data(), got);
        for (int32_t i = 0; i < got; ++i, ++n) {
          // True at n = 0 as well, so a row exists before back() is used.
          if (n % r.intervalFrames == 0) r.intervals.emplace_back();
          for (int side = 0; side < 2; ++side) {
            // Samples are three bytes, left and right interleaved: the right sample of frame 5 is
            // number 11, at byte 33.
            const int32_t w = ReadSample24(&capture[static_cast<size_t>(2 * i + side) * 3]);
            // Taken before DemodulateSample, which moves prevPhase on; the difference is this
            // frame's phase step.
            const int32_t before = bank.channel(side).prevPhase;
            const SampleResult s = DemodulateSample(bank, side, i, w, settings);
            SideStretch& st = r.intervals.back()[side];
            ++st.frames;
            st.powerSum += s.power;
            const bool held = s.power <= held2;
            if (held) ++st.held;
            // Both frames must be measured, otherwise the step would span a held stretch and not
            // one sample. A step of 736 units later reads as 736 / 65536 * 96000, about 1078 Hz.
            if (s.phaseMeasured && lastMeasured[side] && n >= kSettleFrames) {
              const int32_t step = WrapPhaseStep(WrapSub(bank.channel(side).prevPhase, before));
              st.peakStep = std::max(st.peakStep, step < 0 ? -step : step);
            }
            lastMeasured[side] = s.phaseMeasured;
            // The filter runs on every frame, even those not yet counted, so that its history is
            // filled when the peak starts to be taken.
            const int32_t b = baseband[side]->process(s.inSample) >> 16;
            if (n >= kSettleFrames) st.basebandPeak = std::max(st.basebandPeak, b < 0 ? -b : b);
            bandInput[side][bandAt] = s.inSample;
            int64_t band = 0;
            for (int k = 0; k < kFirTaps; ++k) {
              // bandAt is the newest sample and k counts back in time. Adding kFirTaps keeps the
              // index from going negative: at bandAt 0, k = 1 reads the last slot.
              band += int64_t{bandTable[k]} * bandInput[side][(bandAt - k + kFirTaps) % kFirTaps];
            }
            if (band > INT32_MAX || band < INT32_MIN) ++st.bandWrapped;
            const double bandValue = static_cast<double>(band) / 65536.0;
            st.bandSquares += bandValue * bandValue;
            if (w >= kWordMax || w == kWordMin) ++st.clipped;
            // INT32_MIN has no positive counterpart in 32 bits, so it is taken as INT32_MAX.
            const int32_t magnitude = w == INT32_MIN ? INT32_MAX : (w < 0 ? -w : w);
            peakWord = std::max(peakWord, magnitude);
            // Both sides share the ring position, so it moves only after the right side has stored
            // its sample in the same slot.
            if (side == 1) bandAt = (bandAt + 1) % kFirTaps;
            // A drop-out runs from the first held frame to the last one that is
            // not followed by a millisecond of carrier: a carrier that flickers back
            // for less does not split it.
            if (held) {
              if (runStart[side] < 0) runStart[side] = n;
              runEnd[side] = n + 1;
            } else if (runStart[side] >= 0 && n - runEnd[side] >= kMinDropoutFrames) {
              CloseRun(side, runStart[side], runEnd[side], r.dropouts);
              runStart[side] = -1;
            }
          }
        }
      });
  // A run still open when the transfer ends has had no carrier after it to close it.
  for (int side = 0; side < 2; ++side) {
    if (runStart[side] >= 0) CloseRun(side, runStart[side], runEnd[side], r.dropouts);
  }
  // Runs were added as they closed, so a long one on one side can follow a later, shorter one on
  // the other.
  std::stable_sort(r.dropouts.begin(), r.dropouts.end(),
                   [](const Dropout& a, const Dropout& b) { return a.start < b.start; });
  for (const auto& iv : r.intervals) {
    for (int side = 0; side < 2; ++side) r.whole[side].Merge(iv[side]);
  }
  // Only when the defaults gave none; peakWord comes from the words as read, before pre-gain.
  if (!r.largestPreGain) r.largestPreGain = LargestPreGain(peakWord);
  r.wrapWarning = WrapWarning(wraps);
  const int64_t bandWrapped = r.whole[0].bandWrapped + r.whole[1].bandWrapped;
  if (bandWrapped > 0) {
    const std::string line = CFormat(
        "warning: the carrier (%.1f / %.1f dBFS) overloads the chain's carrier "
        "band-pass at pre-gain %d: its sum wraps in %lld samples, and the phase jumps "
        "there; a carrier near full scale needs a lower transfer level",
        r.whole[0].CarrierDb(), r.whole[1].CarrierDb(), r.preGain,
        static_cast<long long>(bandWrapped));
    r.wrapWarning += (r.wrapWarning.empty() ? "" : "\n") + line;
  }
  return r;
}

TransferReport AnalyzeTransfer(const std::string& path, const AnalyzeOptions& o,
                               const io::RunHooks& hooks) {
  io::InputFile file(path, false, hooks.cancelled);
  io::TransferSource in(file);
  // A stream cannot go back to its start for the later passes.
  if (!file.seekable()) in.KeepStart(INT64_MAX);
  TransferReport r = AnalyzeTransfer(in, o, hooks);
  // Copied after the analysis, once all the reading that can add findings is done.
  r.findings = file.findings();
  return r;
}

}  // namespace quadrion::offline
