// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "dsp/coefficients.h"
#include "dsp/quantize.h"

namespace quadrion::offline {
namespace {
// Generates a two-sided capture signal from a specification. Generate mixes tones and noise into
// four channels, forms each side's sum and difference, pre-emphasises the sum as the baseband and
// lets the difference modulate a carrier's frequency, then adds noise and rounds to 24 bits. The
// documented format compresses the difference and band-limits the carrier, where the other
// pre-emphasises the difference. Filters, phases, the random generator and the frame counter
// persist, so successive calls continue one signal. The functions before the class's own prepare
// levels, test bands and filter taps.
constexpr double kFullScale = 32768.0;  // 16-bit units, the chain's input domain
constexpr double kRate = kSampleRate;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
}  // namespace

// The index returned is 2 * side, plus 1 for rear, which is how Generate addresses the channels.
// Only the given name is lowered, so the table's names must be lower case to match.
std::optional<int> ParseChannel(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int i = 0; i < 4; ++i) {
    if (lower == kChannelNames[i]) return i;
  }
  return std::nullopt;
}

PreEmphasis::PreEmphasis() {
  std::array<int32_t, kSectionCoefs> q{};
  // Taken through integers with 16 fractional bits and back, so that the inverse undoes the
  // rounded coefficients, not the exact ones.
  QuantizeTable(kSectionCoefs, 16, coefEq.data(), q.data());
  for (int i = 0; i < kSectionCoefs; ++i) c_[i] = q[i] / 65536.0;
}

double PreEmphasis::Process(double x) {
  // The equaliser is y = c0 x + c1 x1 + c2 x2 + c3 y1 + c4 y2; solved for x.
  // Its zeros lie inside the unit circle, so the inverse is stable.
  const double y = (x - c_[3] * x1_ - c_[4] * x2_ - c_[1] * y1_ - c_[2] * y2_) / c_[0];
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

BandLimit::BandLimit(double loHz, double hiHz) {
  // Butterworth: the sections' Q are 1 / (2 cos(pi/8)) and 1 / (2 cos(3 pi/8)).
  const std::array<double, 2> qs = {0.5411961, 1.3065630};
  for (int k = 0; k < 4; ++k) {
    // The skipped sections stay as constructed, and Process still runs through them.
    if (k < 2 && loHz <= 0) continue;  // a low-pass alone
    // Each pair of sections uses both Q values, giving a fourth-order high-pass followed by a
    // fourth-order low-pass.
    sections_[k] = k < 2 ? FloatBiquad::HighPass(loHz, qs[k % 2], kRate)
                         : FloatBiquad::LowPass(hiHz, qs[k % 2], kRate);
  }
}

double BandLimit::Process(double x) {
  for (FloatBiquad& s : sections_) x = s.Process(x);
  return x;
}

namespace {
// The deviation (phase units a sample) of a full-scale difference below the
// transition, on a record balanced at `separation`: the chain's de-emphasis,
// whose gain there is kTransitionGain, gives back the difference term the
// specified cut gives.
double DocumentedDeviationScale(double separation) {
  return separation * kSumScale / 8.0 / kTransitionGain;
}
}  // namespace

double ReferenceDbfs(const SynthSpec& spec, double dbReRef) {
  // The amplitude, relative to full scale, whose deviation equals the compressor's reference. If
  // it were 0.1, a level of -10 dB re reference would be -30 dBFS.
  const double reference =
      PhaseUnitsPerSample(spec.cut.referenceHz, kRate) / DocumentedDeviationScale(spec.separation);
  return dbReRef + 20.0 * std::log10(reference);
}

// Lays the bands end to end, so one tone sounds at a time: by level, then channel, then frequency.
// The separation and the cut must already be set in spec, as the levels are derived from them. The
// end time is returned and spec.seconds is left alone.
double AddTestRecord(const std::vector<double>& levelsReRef, double bandSeconds, double start,
                     SynthSpec& spec) {
  for (const double level : levelsReRef) {
    for (int channel = 0; channel < 4; ++channel) {
      for (const double hz : kTestRecordHz) {
        spec.components.push_back(
            {channel, hz, hz, ReferenceDbfs(spec, level), start, start + bandSeconds});
        start += bandSeconds;
      }
    }
  }
  return start;
}

std::vector<double> CutBandTaps() {
  // Windowed sinc (Blackman): the difference of two low-passes.
  const int m = kCutBandTaps / 2;
  std::vector<double> taps(kCutBandTaps);
  const auto sinc = [](double x) {
    return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  };
  // Band edges as fractions of half the sample rate, the unit the sinc terms take.
  const double lo = 2 * kCutBandLowHz / kRate, hi = 2 * kCutBandHighHz / kRate;
  for (int n = 0; n < kCutBandTaps; ++n) {
    const double w = 0.42 - 0.5 * std::cos(kTwoPi * n / (kCutBandTaps - 1)) +
                     0.08 * std::cos(2 * kTwoPi * n / (kCutBandTaps - 1));
    taps[n] = w * (hi * sinc(hi * (n - m)) - lo * sinc(lo * (n - m)));
  }
  // Measures the filter's gain at the carrier frequency and divides it out, so an unmodulated
  // carrier keeps the amplitude it was given.
  double re = 0, im = 0;
  for (int n = 0; n < kCutBandTaps; ++n) {
    re += taps[n] * std::cos(kTwoPi * kCarrierHz / kRate * (n - m));
    im += taps[n] * std::sin(kTwoPi * kCarrierHz / kRate * (n - m));
  }
  const double gain = std::hypot(re, im);
  for (double& t : taps) t /= gain;
  return taps;
}

// The initialisers read spec_, since the parameter has been moved from; spec_ must therefore stay
// declared before the members computed from it. A noise level of 0 dB is the RMS of a full-scale
// sine, so -60 dB gives a sigma of about 23.2 in 16-bit units.
Synthesiser::Synthesiser(SynthSpec spec)
    : spec_(std::move(spec)),
      frames_(static_cast<int64_t>(std::llround(spec_.seconds * kRate))),
      carrierAmplitude_(kFullScale * std::pow(10.0, spec_.carrierDb / 20.0)),
      diffScale_(spec_.separation * kSumScale / 8.0),
      noiseSigma_(spec_.noiseDb
                      ? kFullScale / std::numbers::sqrt2 * std::pow(10.0, *spec_.noiseDb / 20.0)
                      : 0.0),
      random_(spec_.seed) {
  // Kept in the order of the components, since Content pairs them by index.
  for (const Component& c : spec_.components) amplitudes_.push_back(std::pow(10.0, c.dbfs / 20.0));
  for (const PinkComponent& p : spec_.pink) {
    pinkNoise_.emplace_back(std::pow(10.0, p.dbfs / 20.0) / std::numbers::sqrt2);
    // Added for full-range noise too, though Generate then does not run it, so that the indices of
    // bands_ and pink stay equal.
    bands_.emplace_back(p.loHz, p.hiHz);
  }
  if (spec_.format == RecordFormat::kDocumented) {
    deviationScale_ = DocumentedDeviationScale(spec_.separation);
    phaseTerm_ = kRate / (kTwoPi * spec_.cut.transitionHz);
    const double reference = PhaseUnitsPerSample(spec_.cut.referenceHz, kRate);
    for (int side = 0; side < 2; ++side) {
      compressors_.emplace_back(reference, spec_.cut.attackMs, spec_.cut.releaseMs, kRate);
      // Twice the taps for a window that never wraps; the baseband's ring is half the taps long,
      // which is the band filter's delay.
      carrierRing_[side].assign(2 * kCutBandTaps, 0.0);
      basebandRing_[side].assign(kCutBandTaps / 2, 0.0);
    }
    cutTaps_ = CutBandTaps();
    // Two for each side: the even ones take the sum, the odd ones the difference.
    for (int k = 0; k < 4; ++k) cutLowPass_.emplace_back(0.0, kCutAudioHz);
  }
  for (const PannedComponent& p : spec_.panned) {
    pannedNoise_.emplace_back(std::pow(10.0, p.dbfs / 20.0) / std::numbers::sqrt2);
  }
}

// Depends on nothing but the time and the specification, so it can be asked for a moment other
// than the current frame's.
double Synthesiser::Content(int channel, double t) const {
  double v = 0;
  for (size_t k = 0; k < spec_.components.size(); ++k) {
    const Component& c = spec_.components[k];
    if (c.channel != channel) continue;
    double envelope = 1;
    // Without a positive end a component sounds throughout, with no fade.
    if (c.end > 0) {
      if (t < c.start || t >= c.end) continue;
      // Distance to the nearer end of the band in fade lengths: halfway through a fade, 0.5, the
      // raised cosine gives 0.5.
      const double edge = std::min(t - c.start, c.end - t) / kBandFadeSeconds;
      if (edge < 1) envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * edge);
    }
    double phase;
    if (c.fromHz == c.toHz || spec_.seconds <= 0) {
      phase = kTwoPi * c.fromHz * t;
    } else {
      // An exponential sweep over the whole run: from 100 to 10000 Hz in 10 s it passes 1000 Hz at
      // 5 s. Equal frequencies are handled above, as their rate of 0 would divide by zero.
      const double rate = std::log(c.toHz / c.fromHz) / spec_.seconds;
      phase = kTwoPi * c.fromHz * std::expm1(rate * t) / rate;
    }
    v += envelope * amplitudes_[k] * std::sin(phase);
  }
  return v;
}

double Synthesiser::BandLimitedCarrier(int side, double carrier, double baseband) {
  // The ring holds the carrier twice over, so that the last kCutBandTaps
  // samples lie in one run; the taps are symmetric, so their order does not
  // matter.
  std::vector<double>& ring = carrierRing_[side];
  // The slot follows n_, so each side must pass here exactly once a frame.
  const auto slot = static_cast<size_t>(n_ % kCutBandTaps);
  ring[slot] = ring[slot + kCutBandTaps] = carrier;
  const double* window = ring.data() + slot + 1;
  double sum = 0;
  for (int k = 0; k < kCutBandTaps; ++k) sum += cutTaps_[k] * window[k];
  std::vector<double>& late = basebandRing_[side];
  const auto lateSlot = static_cast<size_t>(n_ % static_cast<int64_t>(late.size()));
  // Read before it is overwritten, which delays the baseband by the ring's length and keeps it in
  // step with the filtered carrier.
  const double delayed = late[lateSlot];
  late[lateSlot] = baseband;
  return delayed + sum;
}

int32_t Synthesiser::Generate(int32_t* words, int32_t count) {
  // Fewer than count at the end of the run, then 0. A negative count breaks std::clamp's
  // requirement that the lower bound not exceed the upper.
  const auto made = static_cast<int32_t>(std::clamp<int64_t>(frames_ - n_, 0, count));
  const double gapSeconds = spec_.dropoutMs / 1000.0;
  for (int32_t i = 0; i < made; ++i, ++n_) {
    const double t = static_cast<double>(n_) / kRate;
    const double second = t - std::floor(t);
    // The carrier drops out from the middle of every second: 20 ms means 0.50 to 0.52 s.
    const bool gap = gapSeconds > 0 && second >= 0.5 && second < 0.5 + gapSeconds;
    std::array<double, 4> noise{};
    for (size_t k = 0; k < pinkNoise_.size(); ++k) {
      const PinkComponent& p = spec_.pink[k];
      // All noise draws from the one generator, so changing the order of the draws changes the
      // signal a seed gives.
      const double v = pinkNoise_[k].Next(random_);
      noise[p.channel] += p.hiHz > 0 ? bands_[k].Process(v) : v;
    }
    for (size_t k = 0; k < pannedNoise_.size(); ++k) {
      const PannedComponent& p = spec_.panned[k];
      const double v = pannedNoise_[k].Next(random_);
      const double move = p.panHz > 0 ? 0.5 - 0.5 * std::cos(kTwoPi * p.panHz * t) : 0.0;
      // Position 0 is front and 1 is rear. Cosine and sine keep the power constant: halfway, each
      // gets 0.707 of the source. Without a pan rate the source stays at from.
      const double angle = std::numbers::pi / 2 * (p.from + (p.to - p.from) * move);
      noise[2 * p.side] += std::cos(angle) * v;
      noise[2 * p.side + 1] += std::sin(angle) * v;
    }
    for (int side = 0; side < 2; ++side) {
      const double front = Content(2 * side, t) + noise[2 * side];
      const double rear = Content(2 * side + 1, t) + noise[2 * side + 1];
      const bool documented = spec_.format == RecordFormat::kDocumented;
      double sum = front + rear;
      double difference = front - rear;
      if (spec_.diffDelay != 0) {
        const double late = t - spec_.diffDelay / kRate;
        // Evaluating the tones at an earlier time needs no delay line. The noise takes no part in
        // this difference.
        difference = Content(2 * side, late) - Content(2 * side + 1, late);
      }
      if (documented) {
        sum = cutLowPass_[2 * side].Process(sum);
        difference = cutLowPass_[2 * side + 1].Process(difference);
      }
      const double baseband = pre_[2 * side].Process(kSumScale * sum);
      // Documented: the frequency part is the compressed difference itself; the
      // phase part, rate tau times it (phase units), is added to the phase.
      const double deviation = documented ? compressors_[side].Process(deviationScale_ * difference)
                                          : pre_[2 * side + 1].Process(diffScale_ * difference);
      // The phase is the integral of the frequency: from one sample to the next
      // it grows by the mean of their deviations (the trapezoid rule), which
      // centres the deviation on the samples as the baseband is.
      double& turn = carrierTurn_[side];
      // 65536 phase units make one turn, and 131072 also halves the sum of the two deviations:
      // 6553.6 at both samples adds 0.1 turn. The first frame has no predecessor and so starts at
      // the initial phase.
      if (n_ > 0) turn += kCarrierHz / kRate + (lastDeviation_[side] + deviation) / 131072.0;
      // Whole turns are dropped, so the fraction keeps its precision however long the run.
      turn -= std::floor(turn);
      lastDeviation_[side] = deviation;
      double x = baseband;
      if (documented) {
        const double phase = turn + phaseTerm_ * deviation / 65536.0;
        // In a gap the filter is fed zeros instead of being skipped, so its ring and the
        // baseband's delay keep running. The phase runs on too, and the carrier returns where it
        // would have been.
        x = BandLimitedCarrier(side, gap ? 0.0 : carrierAmplitude_ * std::cos(kTwoPi * phase),
                               baseband);
      } else if (!gap) {
        x += carrierAmplitude_ * std::cos(kTwoPi * turn);
      }
      if (noiseSigma_ > 0) x += noiseSigma_ * normal_(random_);
      if (spec_.displacement) x = displacement_[side].Process(x);
      if (spec_.riaa) x = preamp_[side].Process(x);
      if (spec_.invert[side]) x = -x;
      // From 16-bit units to 24-bit steps. clipped_ counts samples, so a frame clipped on both
      // sides counts twice.
      double s = std::nearbyint(x * 256.0);
      if (s > 8388607.0 || s < -8388608.0) {
        ++clipped_;
        s = std::clamp(s, -8388608.0, 8388607.0);
      }
      // The 24 bits sit at the top of the word with a zero low byte: -1 becomes 0xFFFFFF00.
      words[2 * i + side] =
          static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(s)) << 8);
    }
  }
  return made;
}

}  // namespace quadrion::offline
