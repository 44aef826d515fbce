// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "demod/chain_options.h"
#include "demod/side_chain.h"
#include "dsp/coefficients.h"
#include "dsp/simd_level.h"

namespace quadrion {

struct ChainKernels;

// The quantised Q16 tables; the stages bind them.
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

  SideChain& channel(int ch) { return *channels_[ch]; }
  const SideChain& channel(int ch) const { return *channels_[ch]; }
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
  std::array<std::unique_ptr<SideChain>, 2> channels_;
};

// The one demodulator of the running program: built by the window while it is
// constructed, released when it closes after the stream has stopped.
extern std::unique_ptr<DemodBank> demodBank;

}  // namespace quadrion
