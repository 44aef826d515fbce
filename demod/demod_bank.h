// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/aiir.h"
#include "dsp/biir.h"
#include "dsp/coefficients.h"
#include "dsp/delay.h"
#include "dsp/difference_model.h"
#include "dsp/fir.h"
#include "dsp/fractional_delay.h"
#include "dsp/simd_level.h"

namespace quadrion {

inline constexpr int32_t kSumDelayLength = 44;
inline constexpr double kMaxSumDelay = 200.0;

// The difference path's model. kSpecified: the playback equaliser, as the
// window's chain has it. kDocumented: the FM/PM transition's single pole and
// the sliding-shelf expander (demod/documented_path.h), for records cut as the
// disc format is described.
enum class DiffEq { kSpecified, kDocumented };

struct DiffPathModel {
  DiffEq eq = DiffEq::kSpecified;
  double transitionHz = kDefaultTransitionHz;
  // The expander's reference level: the peak deviation (Hz) of a tone below
  // the transition that is 0 dB re reference.
  double referenceHz = kDefaultReferenceHz;
  double attackMs = kDefaultAttackMs;
  double releaseMs = kDefaultReleaseMs;

  bool operator==(const DiffPathModel&) const = default;
};

// Opt-in departures from the chain as the window runs it by default.
struct ChainOptions {
  // The sum path's delay per side (0 left, 1 right), 0 to kMaxSumDelay samples;
  // a fraction adds a fractional-delay filter after the delay line.
  std::array<double, 2> sumDelay{kSumDelayLength, kSumDelayLength};
  // The wide difference band: carrier band-pass and I/Q low-pass passing the
  // difference signal to 15 kHz (dsp/wide_tables.h).
  bool wide = false;
  DiffPathModel diffPath;
  // Front and rear words held at full scale where the matrix would wrap, and
  // counted (DemodChannel::clipped).
  bool saturate = false;

  bool operator==(const ChainOptions&) const = default;
  // True when the chain is exactly the default one.
  bool IsDefault() const { return *this == ChainOptions{}; }
};

struct DemodTables;
struct ChainKernels;
struct DocumentedDiffPath;

// The filter objects and phase memory of one side (0 left, 1 right); the
// filters run the block kernels of `level`.
struct DemodChannel {
  DemodChannel(const DemodTables& tables, double sumDelay, const ChainOptions& options,
               SimdLevel level);
  ~DemodChannel();

  fir bpf30k;   // band-pass of the input around the carrier
  fir lpfI;     // low-pass of the cosine product
  fir lpfQ;     // low-pass of the sine product
  fir lpfSum;   // low-pass of the input: the baseband
  fir lpfDiff;  // low-pass of the phase difference: the discriminator output
  biir hpfDiff;
  biir hpfSum;
  aiir eqSum;
  aiir eqDiff;
  delay sumDelay;
  std::unique_ptr<FractionalDelay> sumFraction;  // after sumDelay; only for a fractional delay
  // In place of eqDiff, for the documented difference path only.
  std::unique_ptr<DocumentedDiffPath> documented;
  int32_t prevPhase = 0;             // phase of the last measurement, 65536 units a turn
  bool saturate = false;             // ChainOptions::saturate
  std::array<int64_t, 2> clipped{};  // front, rear words saturated so far

 private:
  DemodChannel(const DemodTables& tables, double sumDelay, bool wide, int32_t eqFraction,
               SimdLevel level);
};

// The quantised Q16 tables; the filters borrow them.
struct DemodTables {
  std::array<int32_t, kFirTaps> qBpf30k{};
  std::array<int32_t, kFirTaps> qLpfIQ{};
  std::array<int32_t, kFirTaps> qLpfAudio{};
  std::array<int32_t, kSectionCoefs> qHpf{};
  std::array<int32_t, kSectionCoefs> qEq{};
  // The wide difference band's, used only when it is chosen.
  std::array<int32_t, kFirTaps> qBpfWide{};
  std::array<int32_t, kFirTaps> qLpfIQWide{};
};

// The demodulator's whole state: tables, oscillator, both channels and the flags
// through which the window steers it. Built once; its filters are never reset.
// Its kernels are those of the vector level it is built at (capped at what the
// CPU has), resolved then: every level gives the same bits.
class DemodBank : public DemodTables {
 public:
  // sumDelayLength other than 44 is for alignment studies only.
  explicit DemodBank(int32_t sumDelayLength = kSumDelayLength);
  explicit DemodBank(const ChainOptions& options, SimdLevel level = CpuSimdLevel());
  // A bank whose channels work on the tables of `tables` (which must outlive
  // them), so that they can be swapped into the bank that owns those tables.
  DemodBank(const ChainOptions& options, const DemodTables& tables,
            SimdLevel level = CpuSimdLevel());
  DemodBank(const DemodBank&) = delete;
  DemodBank& operator=(const DemodBank&) = delete;

  DemodChannel& channel(int ch) { return *channels_[ch]; }
  const DemodChannel& channel(int ch) const { return *channels_[ch]; }
  // Exchanges side `ch`'s channel (filters, their state and the sum delay)
  // with `other`'s, without allocating: a chain prepared elsewhere takes over
  // between two halves.
  void SwapChannel(int ch, DemodBank& other) { channels_[ch].swap(other.channels_[ch]); }

  SimdLevel level() const { return level_; }
  const ChainKernels& kernels() const { return *kernels_; }

  int32_t oscPeriod = 0;
  std::vector<int32_t> oscCos;  // Q15
  std::vector<int32_t> oscSin;  // Q15

  std::atomic<bool> carrierGate{true};
  std::atomic<bool> autoSepL{false};
  std::atomic<bool> autoSepR{false};
  std::atomic<bool> auto30k{false};
  std::atomic<bool> logEnabled{false};

 private:
  SimdLevel level_;
  const ChainKernels* kernels_;
  std::array<std::unique_ptr<DemodChannel>, 2> channels_;
};

// The one demodulator of the running program: built by the window while it is
// constructed, released when it closes after the stream has stopped.
extern std::unique_ptr<DemodBank> demodBank;

}  // namespace quadrion
