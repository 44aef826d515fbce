// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/fir.h"

#include <algorithm>
#include <cstring>

#include "dsp/fir_block.h"

namespace quadrion {

fir::fir(int32_t taps, const int32_t* coef, SimdLevel level)
    : buffer_(new int32_t[2 * static_cast<size_t>(taps)]()),
      taps_(taps),
      coef_(coef),
      kernels_(&FirKernelsAt(UsableSimdLevel(level))) {
  if (taps_ != kFirBlockTaps) return;
  symmetric51_ = true;
  for (int i = 0; symmetric51_ && i < kFirBlockTaps / 2; ++i) {
    symmetric51_ = coef_[i] == coef_[kFirBlockTaps - 1 - i];
  }
  coefFit16_ = FitsInt16(coef_, kFirBlockTaps);
  if (coefFit16_) words_ = FirTableWordsOf(coef_, symmetric51_);
}

void fir::Reset() {
  std::fill_n(buffer_.get(), 2 * static_cast<size_t>(taps_), 0);
  index_ = 0;
}

int32_t fir::process(int32_t x) {
  buffer_[index_] = x;
  buffer_[index_ + taps_] = x;
  const int32_t* newest = &buffer_[index_ + taps_];
  uint32_t sum = 0;
  for (int32_t i = 0; i < taps_; ++i) {
    sum += static_cast<uint32_t>(newest[-i]) * static_cast<uint32_t>(coef_[i]);
  }
  index_ = index_ + 1 == taps_ ? 0 : index_ + 1;
  return static_cast<int32_t>(sum);
}

void fir::processBlock(const int32_t* in, int32_t* out, int count) {
  processBlock(in, out, count, *kernels_);
}

void fir::processBlock(const int32_t* in, int32_t* out, int count, const FirKernels& kernels) {
  constexpr int kTaps = kFirBlockTaps;
  const bool symmetric = symmetric51_;
  const bool coefFit16 = coefFit16_;
  if ((!symmetric && !coefFit16) || count <= 0) {
    for (int n = 0; n < count; ++n) out[n] = process(in[n]);
    return;
  }
  // Lay the history and the inputs out in time order and run a kernel over
  // sub-blocks of a stack buffer; nothing is allocated. Sub-blocks whose values
  // all fit 16 bits take a 16-bit multiply-add kernel (the folded one when they
  // fit 15 bits and the table is symmetric), the others the 32-bit folded one.
  constexpr int kSub = kFirBlockMaxCount;
  int32_t x[kTaps - 1 + kSub];
  uint32_t pairs[kTaps - 2 + kSub];
  // At the start of a call the input of j calls ago sits at index_ + taps_ - j.
  std::memcpy(x, &buffer_[index_ + 1], (kTaps - 1) * sizeof(int32_t));
  int m = 0;
  while (count > 0) {
    m = std::min(count, kSub);
    std::memcpy(x + kTaps - 1, in, m * sizeof(int32_t));  // before out is written: they may alias
    const FirFit fit = coefFit16 ? kernels.pairWords(x, m, pairs) : FirFit::kWider;
    if (fit == FirFit::kInt15 && symmetric) {
      kernels.int15x51(x, pairs, words_, out, m);
    } else if (fit != FirFit::kWider) {
      kernels.int16x51(pairs, words_, out, m);
    } else if (symmetric) {
      kernels.symmetric51(x, coef_, out, m);
    } else {
      for (int n = 0; n < m; ++n) {
        uint32_t sum = 0;
        for (int i = 0; i < kTaps; ++i) {
          sum += static_cast<uint32_t>(x[n + kTaps - 1 - i]) * static_cast<uint32_t>(coef_[i]);
        }
        out[n] = static_cast<int32_t>(sum);
      }
    }
    in += m;
    out += m;
    count -= m;
    if (count > 0) std::memmove(x, x + m, (kTaps - 1) * sizeof(int32_t));
  }
  // Leave the ring as process() would expect it: the last N inputs in time order
  // with the next input going to position 0.
  std::memcpy(&buffer_[0], x + m - 1, kTaps * sizeof(int32_t));
  std::memcpy(&buffer_[kTaps], x + m - 1, kTaps * sizeof(int32_t));
  index_ = 0;
}

}  // namespace quadrion
