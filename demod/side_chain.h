// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One side's chain: its stages (demod/chain_stages.h) in the order a sample
// passes them, and the phase memory between them. The per-sample chain
// (DemodulateSample, the definition) and the chunk kernels (chunk_chain.cpp)
// run these members; the recursive-section kernels (recursive_sections.cpp)
// run each path's equaliser and high-pass together, over the tables those
// stages bound. Each list below is run by both through ProcessEach, so a stage
// added to a list is one block, one member (declared here, built in
// side_chain.cpp) and one line in the list, and the equivalence tests of the
// chunk kernels against the per-sample chain cover it at every vector level.
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <tuple>

#include "demod/chain_options.h"
#include "demod/chain_stages.h"
#include "dsp/simd_level.h"

namespace quadrion {

struct DemodTables;
struct DocumentedDiffPath;

struct SideChain {
  // Side `side` (0 left, 1 right) of the chain `options` choose. The stages
  // bind the tables of `tables`, which must outlive them.
  SideChain(const DemodTables& tables, const ChainOptions& options, int side, SimdLevel level);
  SideChain(const SideChain&) = delete;
  SideChain& operator=(const SideChain&) = delete;
  ~SideChain();

  // Carrier path: band-pass of the input, then (after mixing with the
  // oscillator) the low-passes of the cosine product (I) and the sine product
  // (Q); the power gate and the phase by atan2.
  FirStage bpf30k;
  FirStage lpfI;
  FirStage lpfQ;
  // With fine words (ChainOptions::fineWords): the band-pass of the input's
  // low byte and the low-passes of the products' low bytes
  // (demod/fine_carrier.h).
  std::unique_ptr<FirStage> bpfLow, lpfILow, lpfQLow;
  // The discriminator: phase of the last measurement, 65536 units a turn.
  int32_t prevPhase = 0;
  // Difference path: low-pass of the phase step, equaliser, high-pass (their
  // 16-bit hand-overs are the chain's shifts, chain_shifts.h), then DiffTail.
  FirStage lpfDiff;
  EqualiserStage eqDiff;
  // In place of eqDiff, for the documented difference path only: the
  // transition's de-emphasis and the expander (demod/documented_path.h).
  std::unique_ptr<DocumentedDiffPath> documented;
  HighPassStage hpfDiff;
  // Sum path: low-pass of the input (the baseband), equaliser, high-pass,
  // then SumTail.
  FirStage lpfSum;
  // With fine words (ChainOptions::fineWords): the low-pass of the input's
  // low byte, and both paths' sections on fine values (demod/fine_sections.h).
  std::unique_ptr<FirStage> lpfSumLow;
  bool fine = false;
  EqualiserStage eqSum;
  HighPassStage hpfSum;
  DelayStage sumDelay;
  FractionStage sumFraction;  // passes through unless the delay has a fraction
  // The matrix: with `saturate` (ChainOptions::saturate) its front and rear
  // words are held at full scale where they would wrap, and counted.
  bool saturate = false;
  std::array<int64_t, 2> clipped{};  // front, rear words saturated so far

  // The stages after the difference path's high-pass, on the difference term
  // (a 16-bit value << 16), before the matrix.
  auto DiffTail() { return std::tie(); }
  // The stages after the sum path's high-pass (its low 32 bits << 16), before
  // the sum term's shift.
  auto SumTail() { return std::tie(sumDelay, sumFraction); }

  // Every stage back to the state of construction, the phase memory to 0 and
  // the clipped counts to 0.
  void Reset();
};

// A matrix output held to the words a 32-bit (so a 24-bit) sample can take,
// counted in `clipped` when it had to be. Without a branch, so that the
// matrix's loop stays vectorised.
inline int32_t SaturatedWord(int64_t v, int64_t& clipped) {
  constexpr int64_t kTop = INT32_MAX, kBottom = INT32_MIN;
  const int64_t held = v > kTop ? kTop : v < kBottom ? kBottom : v;
  clipped += held != v;
  return static_cast<int32_t>(held);
}

}  // namespace quadrion
