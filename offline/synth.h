// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The flat pick-up signal of a CD-4 record cut with given channel contents.
//
// Modulation scale. Channel contents are in full-scale units (a 0 dBFS sine has
// peak 1). For each side, with f the front and r the rear content:
//   baseband (16-bit units of the pick-up) = P[kSumScale * (f + r)]
//   carrier deviation (phase units per sample, 65536 a turn)
//                                           = P[kDiffScale * (f - r)]
// where P is the inverse of the playback equaliser, so that the chain's
// equaliser gives back kSumScale * (f + r) on the sum path and kDiffScale *
// (f - r) on the difference path. kDiffScale = kNominalSeparation * kSumScale / 8
// balances the matrix at separation kNominalSeparation: a channel alone then
// comes out at about -14.5 dBFS on its own output and cancels on its partner.
// A 0 dBFS tone on one channel deviates the carrier by about 2.1 kHz at 1 kHz
// and 15.2 kHz at 15 kHz (the pre-emphasis rises with frequency).
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "demod/stream_format.h"
#include "dsp/difference_model.h"
#include "dsp/float_biquad.h"
#include "offline/input_conditioning.h"
#include "offline/pink_noise.h"
#include "offline/shelf_compressor.h"

namespace quadrion::offline {

inline constexpr double kSumScale = 8192.0;
inline constexpr int32_t kNominalSeparation = 12;
inline constexpr double kDiffScale = kNominalSeparation * kSumScale / 8.0;

// Channel indexes in the gauges' order: left front, left rear, right front, right rear.
enum ChannelIndex { kLf = 0, kLr = 1, kRf = 2, kRr = 3 };
inline constexpr std::array<const char*, 4> kChannelNames = {"lf", "lr", "rf", "rr"};

// "lf", "lr", "rf", "rr" (any case); empty when it is none of them.
std::optional<int> ParseChannel(const std::string& name);

// A sine on one channel: a tone when fromHz equals toHz, else a logarithmic
// sweep over the whole duration. With an end, it sounds from start to end
// only, faded in and out over kBandFadeSeconds (a band of a test record).
struct Component {
  int channel = kLf;
  double fromHz = 1000.0;
  double toHz = 1000.0;
  double dbfs = 0.0;
  double start = 0, end = 0;  // seconds; end 0: the whole duration
};

// A test record's band: these tones together on one channel alone. Several
// frequencies, so that the delay between the paths that nulls the other
// channel is not ambiguous (one tone fixes it only modulo half its period).
inline constexpr std::array<double, 6> kBandTonesHz = {1000, 1300, 1700, 2300, 3100, 4100};
inline constexpr double kBandToneDbfs = -20.0;  // each tone's level
inline constexpr double kBandFadeSeconds = 0.01;

// Pink noise on one channel; its RMS in dB relative to a full-scale sine's
// before any band limits. With loHz and hiHz it is then limited to that band
// (fourth-order Butterworth edges), for programme whose front and rear
// dominate in different bands.
struct PinkComponent {
  int channel = kLf;
  double dbfs = -20.0;
  double loHz = 0, hiHz = 0;  // 0: no band limits
};

// One pink source on both channels of a side, panned between front (0) and
// rear (1) with constant power, its pan moving as a cosine between `from` and
// `to` at `panHz` (0: held at `from`): programme whose front and rear share a
// source.
struct PannedComponent {
  int side = 0;  // 0 left, 1 right
  double dbfs = -20.0;
  double from = 0, to = 1;
  double panHz = 0;
};

// A fourth-order Butterworth band-pass: two high-pass and two low-pass sections
// (a low-pass alone when loHz is 0).
class BandLimit {
 public:
  BandLimit(double loHz, double hiHz);
  double Process(double x);
  const std::array<FloatBiquad, 4>& sections() const { return sections_; }

 private:
  std::array<FloatBiquad, 4> sections_{};
};

// How the difference signal is cut. kSpecified: pre-emphasised with the exact
// inverse of the chain's playback equaliser, no compander, the carrier as it
// comes. kDocumented: as the disc format is described (dsp/difference_model.h):
// the sliding-shelf compressor, then frequency modulation below the transition
// frequency and phase modulation above it, the carrier band-limited to 20-45
// kHz (kCutBandLowHz, kCutBandHighHz).
enum class RecordFormat { kSpecified, kDocumented };

struct DocumentedCut {
  double transitionHz = kDefaultTransitionHz;
  // The compressor's reference level: the peak deviation of a tone below the
  // transition that is 0 dB re reference.
  double referenceHz = kDefaultReferenceHz;
  double attackMs = kDefaultAttackMs;
  double releaseMs = kDefaultReleaseMs;
};

// The documented cut's programme: sum and difference limited to 15 kHz (the
// same fourth-order Butterworth low-pass on both, so that they stay together).
inline constexpr double kCutAudioHz = 15000.0;
inline constexpr double kCutBandLowHz = 20000.0;
inline constexpr double kCutBandHighHz = 45000.0;
// The linear-phase band-pass of the documented cut's carrier; the baseband is
// delayed by half of it so that the two stay together.
inline constexpr int kCutBandTaps = 201;

// A test record's tones: one frequency, one channel, one level re reference a
// band, for each level, each channel (lf, lr, rf, rr) and each frequency.
inline constexpr std::array<double, 4> kTestRecordHz = {100, 1000, 5000, 10000};

struct SynthSpec {
  double seconds = 10.0;
  std::vector<Component> components;
  std::vector<PinkComponent> pink;
  std::vector<PannedComponent> panned;
  double carrierDb = -20.0;       // carrier peak relative to full scale
  std::optional<double> noiseDb;  // white noise RMS relative to a full-scale sine
  double dropoutMs = 0.0;         // carrier gap at the middle of every second
  uint32_t seed = 1;
  // The cut's own calibration: the separation position that balances the
  // matrix, and how many samples later the difference signal is cut than the
  // sum signal (the aligned sum delay becomes kAlignedSumDelay, demod/alignment_run.h, plus
  // this).
  // A delay applies to tones and sweeps, whose content is known at any time.
  double separation = kNominalSeparation;
  double diffDelay = 0;
  RecordFormat format = RecordFormat::kSpecified;
  DocumentedCut cut;
  // Transfers as they come: a displacement pick-up's response, an RIAA phono
  // preamp's playback curve, a wall wired the wrong way round (in that order,
  // on the whole signal of each wall, noise included).
  bool displacement = false;
  bool riaa = false;
  std::array<bool, 2> invert{};
};

// The level in dBFS of a channel's content that is `dbReRef` dB re the cut's
// reference level (for either format: the reference level is a deviation, the
// same content level on both).
double ReferenceDbfs(const SynthSpec& spec, double dbReRef);

// Appends a test record's bands (kTestRecordHz, one channel at a time) at the
// levels given (dB re reference), each `bandSeconds` long, after `start`;
// returns the end.
double AddTestRecord(const std::vector<double>& levelsReRef, double bandSeconds, double start,
                     SynthSpec& spec);

// The documented cut's carrier band-pass, kCutBandTaps taps, gain 1 at the carrier.
std::vector<double> CutBandTaps();

// The inverse of the chain's playback equaliser (its quantised section), in double.
class PreEmphasis {
 public:
  PreEmphasis();
  double Process(double x);

 private:
  std::array<double, 5> c_{};
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

class Synthesiser {
 public:
  explicit Synthesiser(SynthSpec spec);
  int64_t frames() const { return frames_; }
  // The next frames as capture words (left, right; 24-bit sample in bits 8 to
  // 31); returns how many were made (0 at the end).
  int32_t Generate(int32_t* words, int32_t count);
  // Samples that had to be clipped at full scale so far.
  int64_t clipped() const { return clipped_; }

 private:
  double Content(int channel, double t) const;
  // The documented cut: the carrier through its band-pass plus the baseband
  // delayed as much.
  double BandLimitedCarrier(int side, double carrier, double baseband);

  SynthSpec spec_;
  std::vector<double> amplitudes_;      // of the components, full-scale units
  std::vector<PinkNoise> pinkNoise_;    // one per pink component
  std::vector<BandLimit> bands_;        // one per pink component
  std::vector<PinkNoise> pannedNoise_;  // one per panned component
  int64_t frames_ = 0;
  int64_t n_ = 0;
  int64_t clipped_ = 0;
  std::array<PreEmphasis, 4> pre_;  // per side: sum, difference
  // The documented cut's: per side, the compressor, the carrier before its
  // band-pass and the baseband waiting for it (rings of kCutBandTaps).
  std::vector<ShelfCompressor> compressors_;
  std::vector<BandLimit> cutLowPass_;  // per side: sum, difference
  std::vector<double> cutTaps_;
  std::array<std::vector<double>, 2> carrierRing_, basebandRing_;
  // Phase units a sample of a full-scale difference below the transition.
  double deviationScale_ = 0;
  double phaseTerm_ = 0;  // rate * tau: the phase part's weight
  std::array<DisplacementResponse, 2> displacement_{};
  std::array<PreampCurve, 2> preamp_{};
  std::array<double, 2> carrierTurn_{};    // carrier phase, in turns
  std::array<double, 2> lastDeviation_{};  // phase units per sample
  double carrierAmplitude_ = 0;
  double diffScale_ = 0;
  double noiseSigma_ = 0;
  std::mt19937_64 random_;
  std::normal_distribution<double> normal_;
};

}  // namespace quadrion::offline
