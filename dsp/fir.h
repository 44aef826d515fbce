// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <cstdint>
#include <memory>

#include "dsp/fir_block.h"

namespace quadrion {

// Transversal filter over a ring of the last N inputs with a borrowed Q16 table.
// The result is the 32-bit wrapping dot product, scaled by 65536. The table is
// read at construction to choose the block kernels and must not change after;
// the block kernels are those of the vector level given there.
class fir {
 public:
  fir(int32_t taps, const int32_t* coef, SimdLevel level = CpuSimdLevel());
  fir(const fir&) = delete;
  fir& operator=(const fir&) = delete;

  int32_t process(int32_t x);
  // Back to the state of construction: every input of the past 0.
  void Reset();
  // Same as calling process() for in[0..count-1]; in and out may alias. The
  // first form uses the kernels of the filter's level.
  void processBlock(const int32_t* in, int32_t* out, int count);
  void processBlock(const int32_t* in, int32_t* out, int count, const FirKernels& kernels);

  int32_t taps() const { return taps_; }

 private:
  // The ring is stored twice over (2N entries) so that the N newest inputs are
  // always contiguous: entry index+N-i is the input of i calls ago.
  std::unique_ptr<int32_t[]> buffer_;
  int32_t taps_;
  int32_t index_ = 0;
  const int32_t* coef_;
  const FirKernels* kernels_;
  // What processBlock may use, from the table as built: the folded kernel for a
  // symmetric 51-tap table, the 16-bit one (with the table's pair words) for a
  // 51-tap table of 16-bit values.
  bool symmetric51_ = false;
  bool coefFit16_ = false;
  FirTableWords words_{};
};

}  // namespace quadrion
