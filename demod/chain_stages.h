// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The stages of a side's chain, as blocks of one interface. Each binds its
// table when it is built and has Reset() (back to the state of construction),
// Process(x) for one sample and Process(in, out) for a span of samples, which
// gives the same bits as Process(x) for each in turn; in and out may be the
// same span, and out is at least as long as in. A side's stages in order are
// demod/side_chain.h.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <tuple>
#include <utility>

#include "dsp/aiir.h"
#include "dsp/biir.h"
#include "dsp/coefficients.h"
#include "dsp/delay.h"
#include "dsp/fir.h"
#include "dsp/fractional_delay.h"
#include "dsp/simd_level.h"
#include "dsp/wrap.h"

namespace quadrion {

// The span forms and the lists' loops are always inlined, so that they are
// compiled into the kernel of each vector level that runs them.
#define QUADRION_STAGE_INLINE inline __attribute__((always_inline))

// The fixed-point shift of the chain's recursive sections.
inline constexpr int32_t kSectionShift = 16;

// A 51-tap transversal filter over its Q16 table (which must outlive it): the
// 32-bit wrapping sum, scaled by 65536. The span form runs the block kernels
// of the level it is built at.
class FirStage {
 public:
  FirStage(const int32_t* table, SimdLevel level) : fir_(kFirTaps, table, level) {}

  void Reset() { fir_.Reset(); }
  int32_t Process(int32_t x) { return fir_.process(x); }
  void Process(std::span<const int32_t> in, std::span<int32_t> out) {
    fir_.processBlock(in.data(), out.data(), static_cast<int>(in.size()));
  }

 private:
  fir fir_;
};

// A playback equaliser: an aiir over the five entries of its table (which must
// outlive it), keeping `fraction` bits below the unit in its recursion.
class EqualiserStage {
 public:
  EqualiserStage(const int32_t* table, int32_t fraction)
      : section_(kSectionShift, fraction), c_(table) {}

  void Reset() { section_.Reset(); }
  int32_t Process(int32_t x) { return section_.process(x, c_[0], c_[1], c_[2], c_[3], c_[4]); }
  void Process(std::span<const int32_t> in, std::span<int32_t> out) {
    for (size_t n = 0; n < in.size(); ++n) out[n] = Process(in[n]);
  }

  // For the kernels that run several sections at once (recursive_sections.h).
  const int32_t* table() const { return c_; }
  int32_t shift() const { return section_.shift(); }
  int32_t fraction() const { return section_.fraction(); }
  aiir::State state() const { return section_.state(); }
  void setState(const aiir::State& s) { section_.setState(s); }

 private:
  aiir section_;
  const int32_t* c_;
};

// A high-pass: a biir over the five entries of its table (which must outlive
// it). The chain uses the low 32 bits of its output.
class HighPassStage {
 public:
  explicit HighPassStage(const int32_t* table) : section_(kSectionShift), c_(table) {}

  void Reset() { section_.Reset(); }
  int32_t Process(int32_t x) {
    return Low32(section_.process(x, c_[0], c_[1], c_[2], c_[3], c_[4]));
  }
  void Process(std::span<const int32_t> in, std::span<int32_t> out) {
    for (size_t n = 0; n < in.size(); ++n) out[n] = Process(in[n]);
  }

  // For the kernels that run several sections at once (recursive_sections.h).
  const int32_t* table() const { return c_; }
  int32_t shift() const { return section_.shift(); }
  biir::State state() const { return section_.state(); }
  void setState(const biir::State& s) { section_.setState(s); }

 private:
  biir section_;
  const int32_t* c_;
};

// A delay line of whole samples.
class DelayStage {
 public:
  explicit DelayStage(int32_t length) : line_(length) {}

  void Reset() { line_.Reset(); }
  int32_t Process(int32_t x) { return line_.process(x); }
  QUADRION_STAGE_INLINE void Process(std::span<const int32_t> in, std::span<int32_t> out) {
    line_.processBlock(in.data(), out.data(), static_cast<int>(in.size()));
  }

  int32_t length() const { return line_.length(); }

 private:
  delay line_;
};

// The fractional filter of a split delay (dsp/fractional_delay.h), or, for a
// split without one, a stage that passes its input through.
class FractionStage {
 public:
  FractionStage(const DelaySplit& split, SimdLevel level)
      : filter_(split.taps > 0
                    ? std::make_unique<FractionalDelay>(split.taps, split.fraction, level)
                    : nullptr) {}

  void Reset() {
    if (filter_) filter_->Reset();
  }
  int32_t Process(int32_t x) { return filter_ ? filter_->process(x) : x; }
  QUADRION_STAGE_INLINE void Process(std::span<const int32_t> in, std::span<int32_t> out) {
    if (filter_) {
      filter_->processBlock(in.data(), out.data(), static_cast<int>(in.size()));
    } else if (in.data() != out.data()) {
      std::copy(in.begin(), in.end(), out.begin());
    }
  }

  // True when it delays: there is a fraction.
  explicit operator bool() const { return filter_ != nullptr; }

 private:
  std::unique_ptr<FractionalDelay> filter_;
};

// The stages of a list (a tuple of references, as std::tie makes it), in order.
template <class Stages, size_t... I>
QUADRION_STAGE_INLINE int32_t ProcessEach([[maybe_unused]] Stages stages, int32_t x,
                                          std::index_sequence<I...>) {
  ((x = std::get<I>(stages).Process(x)), ...);
  return x;
}
template <class Stages>
QUADRION_STAGE_INLINE int32_t ProcessEach(Stages stages, int32_t x) {
  return ProcessEach(stages, x, std::make_index_sequence<std::tuple_size_v<Stages>>{});
}

template <class Stages, size_t... I>
QUADRION_STAGE_INLINE void ProcessEach([[maybe_unused]] Stages stages,
                                       [[maybe_unused]] std::span<int32_t> v,
                                       std::index_sequence<I...>) {
  (std::get<I>(stages).Process(v, v), ...);
}
template <class Stages>
QUADRION_STAGE_INLINE void ProcessEach(Stages stages, std::span<int32_t> v) {
  ProcessEach(stages, v, std::make_index_sequence<std::tuple_size_v<Stages>>{});
}

template <class Stages>
void ResetEach(Stages stages) {
  std::apply([](auto&... s) { (s.Reset(), ...); }, stages);
}

}  // namespace quadrion
